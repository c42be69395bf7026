/*
 * Derives the hash values, request addresses and parsed answers used to rejoin a match through the
 * lobby. The key, the lock and the chain elements all start from one token and go through
 * Sha256Hex, which feeds its input to Block in pieces of 64 bytes. Key and chain begin with
 * different purpose texts, while the lock is the hash of the key. The address builders only join
 * text and leave the sending to their caller. No state is kept between calls, so a server must
 * count its own waits for RejoinProof.
 */
#include "net/Rejoin.h"

#include <cstring>

namespace gin {

namespace {

constexpr uint32_t kRound[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// Needs n from 1 to 31: with 0 the left shift would be by 32, which is undefined for a 32-bit
// value.
uint32_t Rotate(uint32_t x, int n) {
    return (x >> n) | (x << (32 - n));
}

void Block(uint32_t h[8], const uint8_t* p) {
    uint32_t w[64];
    // The bytes are joined by shifts, highest first, so the result does not depend on the byte
    // order of the machine.
    for (int i = 0; i < 16; ++i)
        w[i] = uint32_t(p[4 * i]) << 24 | uint32_t(p[4 * i + 1]) << 16 | uint32_t(p[4 * i + 2]) << 8 |
               uint32_t(p[4 * i + 3]);
    for (int i = 16; i < 64; ++i) {
        uint32_t s0 = Rotate(w[i - 15], 7) ^ Rotate(w[i - 15], 18) ^ (w[i - 15] >> 3);
        uint32_t s1 = Rotate(w[i - 2], 17) ^ Rotate(w[i - 2], 19) ^ (w[i - 2] >> 10);
        w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], k = h[7];
    for (int i = 0; i < 64; ++i) {
        uint32_t t1 =
            k + (Rotate(e, 6) ^ Rotate(e, 11) ^ Rotate(e, 25)) + ((e & f) ^ (~e & g)) + kRound[i] + w[i];
        uint32_t t2 = (Rotate(a, 2) ^ Rotate(a, 13) ^ Rotate(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
        // The moves run from the last variable to the first, so each old value is read before it
        // is overwritten; e must take d + t1 before d takes c.
        k = g;
        g = f;
        f = e;
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + t2;
    }
    h[0] += a, h[1] += b, h[2] += c, h[3] += d, h[4] += e, h[5] += f, h[6] += g, h[7] += k;
}

// The purpose text in front keeps the hashes apart: the same token gives unrelated values for the
// key and for the chain's seed.
std::string TokenText(std::string_view purpose, const RejoinToken& token) {
    std::string text(purpose);
    text.append(reinterpret_cast<const char*>(token.data()), token.size());
    return text;
}

// An address literal as the lobby writes one (IPv4 dotted, IPv6): never a
// name that would be looked up, nothing else.
bool Literal(std::string_view text) {
    if (text.empty() || text.size() > 45) return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == '.' ||
              c == ':'))
            return false;
    return true;
}

}  // namespace

std::string Sha256Hex(std::string_view data) {
    uint32_t h[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                     0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    const auto* bytes = reinterpret_cast<const uint8_t*>(data.data());
    size_t whole = data.size() / 64 * 64;
    for (size_t at = 0; at < whole; at += 64) Block(h, bytes + at);
    uint8_t tail[128] = {};
    size_t rest = data.size() - whole;
    // An empty view may hold a null pointer, which memcpy must not be given even for zero bytes.
    if (rest) std::memcpy(tail, bytes + whole, rest);
    tail[rest] = 0x80;
    // The tail needs room for the 0x80 mark and the 8-byte length. With 55 bytes left, 55 + 1 + 8
    // = 64 fits one block; with 56 it takes two.
    size_t end = rest + 1 + 8 <= 64 ? 64 : 128;
    const uint64_t bits = uint64_t(data.size()) * 8;
    for (int i = 0; i < 8; ++i) tail[end - 1 - i] = uint8_t(bits >> (8 * i));
    Block(h, tail);
    if (end == 128) Block(h, tail + 64);
    static const char kHex[] = "0123456789abcdef";
    std::string out(64, '0');
    for (int i = 0; i < 32; ++i) {
        // Takes the words highest byte first: i = 5 reads h[1] shifted right by 16, its second
        // byte.
        const uint8_t b = uint8_t(h[i / 4] >> (24 - 8 * (i % 4)));
        out[2 * i] = kHex[b >> 4];
        out[2 * i + 1] = kHex[b & 15];
    }
    return out;
}

std::string RejoinKey(const RejoinToken& token) {
    return Sha256Hex(TokenText("gin rejoin key\n", token));
}

std::string RejoinLock(std::string_view key) {
    return Sha256Hex(key);
}

std::string RejoinProof(const RejoinToken& token, uint32_t n) {
    if (n == 0 || n >= kRejoinChainLength) return {};
    // The chain's first element is its seed; the nth wait shows element
    // kRejoinChainLength - n, so each shown one is the image of the next.
    std::string element = Sha256Hex(TokenText("gin rejoin chain\n", token));
    // Each step hashes the 64 hex digits, not the raw bytes. With n = 1 the seed is hashed 1023
    // more times, with n = 1023 once, so the seed itself is never returned.
    for (uint32_t i = 0; i < kRejoinChainLength - n; ++i) element = Sha256Hex(element);
    return element;
}

std::string RejoinWaitAddress(std::string_view base, uint8_t gameType, uint16_t port, std::string_view lock,
                              std::string_view proof, uint32_t graceSeconds) {
    std::string url(base);
    // to_string widens the uint8_t to an int, so the type is written as a number and not as a
    // character. Nothing here is percent-encoded; the hex digits of lock and proof don't need it.
    url += "/rejoin.asp?type=" + std::to_string(gameType) + "&port=" + std::to_string(port);
    url += "&lock=";
    url += lock;
    url += "&proof=";
    url += proof;
    url += "&grace=" + std::to_string(graceSeconds);
    return url;
}

std::string RejoinSeekAddress(std::string_view base, uint8_t gameType, uint16_t port, std::string_view key) {
    std::string url(base);
    url += "/rejoin.asp?type=" + std::to_string(gameType) + "&port=" + std::to_string(port);
    url += "&key=";
    url += key;
    return url;
}

RejoinAnswer ParseRejoinAnswer(std::string_view line) {
    RejoinAnswer a;
    if (line == "Server") {
        a.kind = RejoinAnswer::Kind::Waiting;
        return a;
    }
    if (line == "Rejoin unknown") {
        a.kind = RejoinAnswer::Kind::Unknown;
        return a;
    }
    if (line.substr(0, 7) == "Client/") {
        // Client/ADDR/PORT/ID, the ID and anything after it unread.
        std::string_view rest = line.substr(7);
        const size_t slash = rest.find('/');
        const std::string_view address = rest.substr(0, slash);
        // Without a second slash find gives npos, and the huge count that follows is cut by substr
        // to the end of the text.
        const std::string_view port = slash == std::string_view::npos
                                          ? std::string_view()
                                          : rest.substr(slash + 1, rest.find('/', slash + 1) - slash - 1);
        uint32_t value = 0;
        bool digits = !port.empty() && port.size() <= 5;
        for (char c : port) {
            digits = digits && c >= '0' && c <= '9';
            if (digits) value = value * 10 + uint32_t(c - '0');
        }
        // Set first, so that a Client line with a bad address or port returns as Refused with both
        // fields still at their defaults.
        a.kind = RejoinAnswer::Kind::Refused;
        if (!Literal(address) || !digits || value == 0 || value > 65535) return a;
        a.kind = RejoinAnswer::Kind::Found;
        a.address = std::string(address);
        a.port = uint16_t(value);
        return a;
    }
    static constexpr std::string_view kRefusals[] = {"Forbidden", "Too Many Requests", "Rejoin limit",
                                                     "Bad Request", "Service Unavailable"};
    // Only whole-line matches count; any other text, an empty line included, leaves the kind at
    // NoAbility.
    for (std::string_view r : kRefusals)
        if (line == r) a.kind = RejoinAnswer::Kind::Refused;
    return a;
}

}  // namespace gin
