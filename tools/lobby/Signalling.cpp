#include "tools/lobby/Signalling.h"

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

std::string Hex(const uint8_t* bytes, size_t n) {
    std::string out;
    out.reserve(n * 2);
    for (size_t i = 0; i < n; ++i) {
        out += kHex[bytes[i] >> 4];
        out += kHex[bytes[i] & 15];
    }
    return out;
}

int Base64UrlValue(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '-') return 62;
    if (c == '_') return 63;
    return -1;
}

bool IceChars(std::string_view s, size_t min, size_t max) {
    if (s.size() < min || s.size() > max) return false;
    return std::all_of(s.begin(), s.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
               c == '/';
    });
}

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

std::vector<std::string_view> Words(std::string_view line) {
    std::vector<std::string_view> out;
    size_t at = 0;
    while (at < line.size() && out.size() < 32) {
        size_t space = line.find(' ', at);
        if (space == std::string_view::npos) space = line.size();
        out.push_back(line.substr(at, space - at));  // an empty word for a double blank
        at = space + 1;
    }
    return out;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

DescriptionCheck Fail(const char* why) {
    DescriptionCheck c;
    c.why = why;
    return c;
}

}  // namespace

bool RandomBytes(void* out, size_t size) {
    auto* p = static_cast<uint8_t*>(out);
    while (size > 0) {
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
    if (!RandomBytes(bytes.data(), bytes.size())) return {};
    return Hex(bytes.data(), bytes.size());
}

bool ValidToken(std::string_view token) {
    return token.size() == 32 && std::all_of(token.begin(), token.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

std::string SeatKey(std::string_view token) {
    std::array<uint8_t, SHA256_DIGEST_LENGTH> digest{};
    SHA256(reinterpret_cast<const uint8_t*>(token.data()), token.size(), digest.data());
    return Hex(digest.data(), digest.size());
}

bool DecodeBase64Url(std::string_view text, std::string& out) {
    if (text.size() % 4 == 1) return false;
    out.clear();
    out.reserve(text.size() * 3 / 4);
    uint32_t bits = 0;
    int count = 0;
    for (char c : text) {
        int v = Base64UrlValue(c);
        if (v < 0) return false;
        bits = (bits << 6) | uint32_t(v);
        count += 6;
        if (count >= 8) {
            count -= 8;
            out += char((bits >> count) & 0xff);
        }
    }
    // The bits left over must be zero, so that each text has one meaning.
    return (bits & ((1u << count) - 1)) == 0;
}

std::string EncodeBase64Url(std::string_view bytes) {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string out;
    uint32_t bits = 0;
    int count = 0;
    for (char c : bytes) {
        bits = (bits << 8) | uint8_t(c);
        count += 8;
        while (count >= 6) {
            count -= 6;
            out += kAlphabet[(bits >> count) & 63];
        }
    }
    if (count > 0) out += kAlphabet[(bits << (6 - count)) & 63];
    return out;
}

AddressUse ClassifyAddress(std::string_view literal) {
    if (literal.empty() || literal.size() > 45) return AddressUse::Malformed;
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
    if (text.size() > kMaxDescriptionBytes) {
        DescriptionCheck c = Fail("description too large");
        c.tooLarge = true;
        return c;
    }
    if (text.empty() || text.back() != '\n') return Fail("description does not end with a line end");
    bool ufrag = false, pwd = false;
    size_t candidates = 0;
    size_t at = 0;
    while (at < text.size()) {
        size_t nl = text.find('\n', at);
        std::string_view line = text.substr(at, nl - at);
        at = nl + 1;
        if (line.rfind("a=ice-ufrag:", 0) == 0) {
            if (ufrag || !IceChars(line.substr(12), 4, 256)) return Fail("bad ice-ufrag line");
            ufrag = true;
            continue;
        }
        if (line.rfind("a=ice-pwd:", 0) == 0) {
            if (pwd || !IceChars(line.substr(10), 22, 256)) return Fail("bad ice-pwd line");
            pwd = true;
            continue;
        }
        if (line.rfind("a=candidate:", 0) != 0) return Fail("unknown line");
        if (++candidates > kMaxCandidates) {
            DescriptionCheck c = Fail("too many candidates");
            c.tooLarge = true;
            return c;
        }
        // FOUNDATION 1 UDP PRIORITY ADDRESS PORT typ TYPE [raddr A rport P]
        auto w = Words(line.substr(12));
        uint64_t n = 0;
        if (w.size() != 8 && w.size() != 12) return Fail("candidate with a wrong number of fields");
        if (!IceChars(w[0], 1, 32)) return Fail("bad candidate foundation");
        if (w[1] != "1") return Fail("candidate of another component");
        if (!EqualsNoCase(w[2], "UDP")) return Fail("candidate of another transport");
        if (!Digits(w[3], 10, 0xffffffffu, n) || n == 0) return Fail("bad candidate priority");
        AddressUse use = ClassifyAddress(w[4]);
        if (use == AddressUse::Malformed) return Fail("candidate address is not an IP literal");
        if (use != AddressUse::Relay && !(use == AddressUse::Loopback && allowLoopback))
            return Fail("candidate address the lobby does not relay for");
        if (!Digits(w[5], 5, 65535, n) || n == 0) return Fail("bad candidate port");
        if (w[6] != "typ" ||
            (w[7] != "host" && w[7] != "srflx" && w[7] != "prflx" && w[7] != "relay"))
            return Fail("bad candidate type");
        if (w.size() == 12) {
            // The related address only informs the peer; it is never checked
            // against, so any literal is allowed (0.0.0.0 hides the base).
            if (w[8] != "raddr" || ClassifyAddress(w[9]) == AddressUse::Malformed || w[10] != "rport" ||
                !Digits(w[11], 5, 65535, n))
                return Fail("bad candidate related address");
        }
    }
    if (!ufrag || !pwd) return Fail("description without ice-ufrag or ice-pwd");
    DescriptionCheck ok;
    ok.ok = true;
    return ok;
}

DescriptionCheck CheckEncodedDescription(std::string_view encoded, bool allowLoopback) {
    if (encoded.size() > (kMaxDescriptionBytes * 4 + 2) / 3) {
        DescriptionCheck c = Fail("description too large");
        c.tooLarge = true;
        return c;
    }
    std::string text;
    if (!DecodeBase64Url(encoded, text)) return Fail("description is not base64url");
    return CheckDescription(text, allowLoopback);
}

std::string PercentEncode(std::string_view value, bool hostPort) {
    std::string out;
    for (char ch : value) {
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
    size_t colon = text.rfind(':');
    if (colon == std::string_view::npos || colon == 0) return false;
    uint64_t port = 0;
    if (!Digits(text.substr(colon + 1), 5, 65535, port) || port == 0) return false;
    std::string_view host = text.substr(0, colon);
    if (host.front() == '[') {
        if (host.size() < 3 || host.back() != ']') return false;
        std::string inner(host.substr(1, host.size() - 2));
        in6_addr v6{};
        return inet_pton(AF_INET6, inner.c_str(), &v6) == 1;
    }
    if (host.size() > 253) return false;
    return std::all_of(host.begin(), host.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-';
    });
}

std::string PlainAddress(const std::string& address) {
    static const std::string kMapped = "::ffff:";
    if (address.size() > kMapped.size() && address.compare(0, kMapped.size(), kMapped) == 0) {
        std::string rest = address.substr(kMapped.size());
        in_addr v4{};
        if (inet_pton(AF_INET, rest.c_str(), &v4) == 1) return rest;
    }
    return address;
}

bool IsIpv6(std::string_view address) {
    return address.find(':') != std::string_view::npos;
}

std::string AddressPrefix(const std::string& address) {
    in_addr v4{};
    in6_addr v6{};
    if (inet_pton(AF_INET, address.c_str(), &v4) == 1) {
        uint32_t a = ntohl(v4.s_addr) & 0xffffff00u;
        return std::to_string(a >> 24) + "." + std::to_string((a >> 16) & 255) + "." +
               std::to_string((a >> 8) & 255) + ".0/24";
    }
    std::string plain = address.substr(0, address.find('%'));  // without a scope
    if (inet_pton(AF_INET6, plain.c_str(), &v6) == 1) {
        std::memset(v6.s6_addr + 8, 0, 8);
        char text[INET6_ADDRSTRLEN];
        inet_ntop(AF_INET6, &v6, text, sizeof text);
        return std::string(text) + "/64";
    }
    return address;
}

}  // namespace gin::lobby
