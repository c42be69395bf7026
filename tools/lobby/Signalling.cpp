/*
 * Makes and hashes seat tokens, vets what a peer sends before it is passed on, and writes
 * addresses in the forms that answers and limits need. An encoded description is bounded by
 * length, decoded, parsed by the shared reader, and then each candidate's address is classified;
 * the first failure ends the check with a reason. The functions keep no state between calls, so
 * their order matters only where one takes another's result.
 */
#include "tools/lobby/Signalling.h"

#include "net/Signalling.h"

#include <arpa/inet.h>
#include <openssl/sha.h>
#include <sys/random.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <vector>

namespace gin::lobby {

namespace {

constexpr char kHex[] = "0123456789abcdef";

// Writes the high four bits of each byte first, so 0x3f becomes "3f" and n bytes give exactly 2n
// digits.
std::string Hex(const uint8_t* bytes, size_t n) {
    std::string out;
    out.reserve(n * 2);
    for (size_t i = 0; i < n; ++i) {
        out += kHex[bytes[i] >> 4];
        out += kHex[bytes[i] & 15];
    }
    return out;
}

// Parses an unsigned decimal without sign or spaces; leading zeros pass. `value` is written only
// on success. The length is checked before the loop so that v cannot wrap: keep maxLength at 19 or
// less.
bool Digits(std::string_view s, size_t maxLength, uint64_t max, uint64_t& value) {
    if (s.empty() || s.size() > maxLength) return false;
    uint64_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + uint64_t(c - '0');
    }
    if (v > max) return false;
    value = v;
    return true;
}

DescriptionCheck Fail(const char* why) {
    // `ok` starts out false, so setting the reason alone makes a refusal; a caller that wants
    // tooLarge sets it afterwards.
    DescriptionCheck c;
    c.why = why;
    return c;
}

}  // namespace

bool RandomBytes(void* out, size_t size) {
    auto* p = static_cast<uint8_t*>(out);
    while (size > 0) {
        // getrandom may return fewer bytes than asked or be interrupted by a signal, so the loop
        // advances by what arrived and retries on EINTR. After a false return the buffer may be
        // partly filled and must not be used.
        ssize_t n = ::getrandom(p, size, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        size -= size_t(n);
    }
    return true;
}

std::string NewToken() {
    std::array<uint8_t, 16> bytes{};
    // An empty string means no randomness was available; callers must test for it before using the
    // token.
    if (!RandomBytes(bytes.data(), bytes.size())) return {};
    return Hex(bytes.data(), bytes.size());
}

bool ValidToken(std::string_view token) {
    return gin::IsSignalToken(token);
}

std::string SeatKey(std::string_view token) {
    std::array<uint8_t, SHA256_DIGEST_LENGTH> digest{};
    SHA256(reinterpret_cast<const uint8_t*>(token.data()), token.size(), digest.data());
    return Hex(digest.data(), digest.size());
}

AddressUse ClassifyAddress(std::string_view literal) {
    // 45 characters is the longest textual IPv6 form, one with a dotted IPv4 tail.
    if (literal.empty() || literal.size() > 45) return AddressUse::Malformed;
    // inet_pton needs a terminating NUL, which a string_view does not promise.
    std::string text(literal);
    in_addr v4{};
    in6_addr v6{};
    if (inet_pton(AF_INET, text.c_str(), &v4) == 1) {
        uint32_t a = ntohl(v4.s_addr);
        if (a == 0) return AddressUse::Unspecified;
        if ((a >> 24) == 0) return AddressUse::Unspecified;  // 0.0.0.0/8, "this network"
        if ((a >> 24) == 127) return AddressUse::Loopback;
        if ((a >> 28) == 0xe) return AddressUse::Multicast;
        if (a == 0xffffffffu) return AddressUse::Broadcast;
        if ((a >> 28) == 0xf) return AddressUse::Broadcast;  // 240/4: reserved, never a host
        return AddressUse::Relay;
    }
    if (inet_pton(AF_INET6, text.c_str(), &v6) == 1) {
        if (IN6_IS_ADDR_UNSPECIFIED(&v6)) return AddressUse::Unspecified;
        if (IN6_IS_ADDR_LOOPBACK(&v6)) return AddressUse::Loopback;
        if (IN6_IS_ADDR_MULTICAST(&v6)) return AddressUse::Multicast;
        // A mapped address is judged by the IPv4 address in its last four bytes, so wrapping a
        // loopback or multicast address in IPv6 does not make it Relay. The recursion ends after
        // one step because the text is then dotted IPv4.
        if (IN6_IS_ADDR_V4MAPPED(&v6)) {
            char dotted[INET_ADDRSTRLEN];
            inet_ntop(AF_INET, v6.s6_addr + 12, dotted, sizeof dotted);
            return ClassifyAddress(dotted);
        }
        return AddressUse::Relay;
    }
    return AddressUse::Malformed;
}

DescriptionCheck CheckDescription(std::string_view text, bool allowLoopback) {
    // The grammar is the clients' own reader's; the lobby adds what it will
    // not relay for.
    std::string why;
    auto description = gin::ParseDescription(text, &why);
    if (!description) {
        DescriptionCheck c;
        c.why = "description refused: " + why;
        // These texts must match the reader's messages exactly; a reworded message there would
        // turn the 413 answer into a 400.
        c.tooLarge = why == "too long" || why == "too many candidates";
        return c;
    }
    for (const std::string& line : description->candidates) {
        // a=candidate:FOUNDATION 1 UDP PRIORITY ADDRESS PORT typ ...
        size_t at = 0;
        // Four spaces precede ADDRESS. Each search starts one past the last hit, and the loop
        // stops at npos so that at + 1 does not wrap to the start of the line.
        for (int field = 0; field < 4 && at != std::string::npos; ++field) at = line.find(' ', at + 1);
        if (at == std::string::npos) return Fail("candidate without an address");
        size_t end = line.find(' ', at + 1);
        // When ADDRESS is the last field, `end` is npos and substr cuts the huge length down to
        // the rest of the line. A host name in this place is Malformed and so refused.
        AddressUse use = ClassifyAddress(std::string_view(line).substr(at + 1, end - at - 1));
        if (use != AddressUse::Relay && !(use == AddressUse::Loopback && allowLoopback))
            return Fail("candidate address the lobby does not relay for");
    }
    DescriptionCheck ok;
    ok.ok = true;
    return ok;
}

DescriptionCheck CheckEncodedDescription(std::string_view encoded, bool allowLoopback) {
    // Bounds the work before decoding: 4096 bytes need (16384 + 2) / 3 = 5462 characters of
    // unpadded base64url.
    if (encoded.size() > (kMaxDescriptionBytes * 4 + 2) / 3) {
        DescriptionCheck c = Fail("description too large");
        c.tooLarge = true;
        return c;
    }
    auto text = gin::Base64UrlDecode(encoded);
    if (!text) return Fail("description is not base64url");
    return CheckDescription(*text, allowLoopback);
}

std::string PercentEncode(std::string_view value, bool hostPort) {
    std::string out;
    for (char ch : value) {
        // Unsigned, because a byte of 0x80 or more in a signed char would give a negative index
        // into the digits below.
        auto c = static_cast<unsigned char>(ch);
        bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                    c == '.' || c == '_' || c == '~' || (hostPort && (c == ':' || c == '[' || c == ']'));
        if (keep) {
            out += char(c);
        } else {
            out += '%';
            out += "0123456789ABCDEF"[c >> 4];
            out += "0123456789ABCDEF"[c & 15];
        }
    }
    return out;
}

bool ValidHostPort(std::string_view text) {
    // The last colon splits off the port, since a bracketed IPv6 host has colons of its own. An
    // IPv6 host without brackets fails later, as ':' is not allowed in a name.
    size_t colon = text.rfind(':');
    if (colon == std::string_view::npos || colon == 0) return false;
    uint64_t port = 0;
    if (!Digits(text.substr(colon + 1), 5, 65535, port) || port == 0) return false;
    std::string_view host = text.substr(0, colon);
    if (host.front() == '[') {
        // The length test also keeps size() - 2 from wrapping when the host is a lone '['.
        if (host.size() < 3 || host.back() != ']') return false;
        std::string inner(host.substr(1, host.size() - 2));
        in6_addr v6{};
        return inet_pton(AF_INET6, inner.c_str(), &v6) == 1;
    }
    if (host.size() > 253) return false;
    return std::all_of(host.begin(), host.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
               c == '-';
    });
}

std::string PlainAddress(const std::string& address) {
    static const std::string kMapped = "::ffff:";
    // Only the lower-case prefix followed by a dotted address is rewritten; a mapped address with
    // its tail in hex comes back unchanged.
    if (address.size() > kMapped.size() && address.compare(0, kMapped.size(), kMapped) == 0) {
        std::string rest = address.substr(kMapped.size());
        in_addr v4{};
        if (inet_pton(AF_INET, rest.c_str(), &v4) == 1) return rest;
    }
    return address;
}

bool IsIpv6(std::string_view address) {
    // A colon decides without parsing, so a mapped address counts as IPv6 unless PlainAddress has
    // reduced it first.
    return address.find(':') != std::string_view::npos;
}

std::string AddressPrefix(const std::string& address) {
    in_addr v4{};
    in6_addr v6{};
    if (inet_pton(AF_INET, address.c_str(), &v4) == 1) {
        // Clears the last octet, so hosts ending in 7 and 200 of one /24 yield the same string and
        // share one count.
        uint32_t a = ntohl(v4.s_addr) & 0xffffff00u;
        return std::to_string(a >> 24) + "." + std::to_string((a >> 16) & 255) + "." +
               std::to_string((a >> 8) & 255) + ".0/24";
    }
    // inet_pton refuses a scope such as %eth0; without '%' the find gives npos and the whole text
    // is kept.
    std::string plain = address.substr(0, address.find('%'));  // without a scope
    if (inet_pton(AF_INET6, plain.c_str(), &v6) == 1) {
        // Zeroes the lower 64 bits; printing through inet_ntop then gives one spelling per /64,
        // however the input was written.
        std::memset(v6.s6_addr + 8, 0, 8);
        char text[INET6_ADDRSTRLEN];
        inet_ntop(AF_INET6, &v6, text, sizeof text);
        return std::string(text) + "/64";
    }
    return address;
}

}  // namespace gin::lobby
