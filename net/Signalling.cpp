/*
 * Turns the text lines of pairing and signalling into checked structures, and descriptions and
 * host-port pairs back into text. Start answers go through ParseStartAnswer, which splits off an
 * ICE tail for ParseIceConfig; that and ParsePeerAnswer both read their words and fields with
 * ParseSignalAnswer. A peer's desc field is still base64url, and DecodeDescription takes it on
 * through Base64UrlDecode and ParseDescription to CheckCandidateLine. Input that breaks a rule
 * gives nullopt, a default kind or a reason text, not an exception thrown by the parsers. The
 * helpers work on views, and the results copy what they keep.
 */
#include "net/Signalling.h"

#include <array>
#include <cctype>

namespace gin {

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
bool IsHex(char c) {
    return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
bool IsLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool IsIceChar(char c) {
    return IsDigit(c) || IsLetter(c) || c == '+' || c == '/';
}
// The caller must have checked c with IsHex, since any other character falls through to the last
// line and gives a meaningless number.
int HexValue(char c) {
    if (IsDigit(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return c - 'A' + 10;
}

// Keeps empty pieces and returns at least one, so parts[0] exists even for empty text: "a//b" by
// '/' gives "a", "" and "b". The pieces are views into the caller's text and must not outlive it.
std::vector<std::string_view> Split(std::string_view text, char by) {
    std::vector<std::string_view> parts;
    for (;;) {
        size_t at = text.find(by);
        parts.push_back(text.substr(0, at));
        if (at == std::string_view::npos) return parts;
        text.remove_prefix(at + 1);
    }
}

// A decimal number of at most `maxDigits` digits no larger than `most`.
std::optional<uint64_t> Decimal(std::string_view text, uint64_t most, size_t maxDigits = 20) {
    if (text.empty() || text.size() > maxDigits) return std::nullopt;
    uint64_t value = 0;
    for (char c : text) {
        if (!IsDigit(c)) return std::nullopt;
        uint64_t next = value * 10 + uint64_t(c - '0');
        // The limit is tested after each digit: with most = 255, "256" passes 2 and 25 and is
        // refused at 256. Leading zeros are accepted as long as maxDigits allows them.
        if (next < value || next > most) return std::nullopt;
        value = next;
    }
    return value;
}

// Zero is refused as a port, and the five-digit limit also refuses "000080", though its value
// would be in range.
std::optional<uint16_t> Port(std::string_view text) {
    auto value = Decimal(text, 65535, 5);
    if (!value || *value == 0) return std::nullopt;
    return static_cast<uint16_t>(*value);
}

// Dotted IPv4 with four decimal parts of 0..255; `bytes` gets them.
bool IsIpv4(std::string_view text, std::array<uint8_t, 4>* bytes = nullptr) {
    // Empty pieces count, so "1..2.3" has four parts and fails only when Decimal meets the empty
    // one. On failure the bytes may already be partly written.
    auto parts = Split(text, '.');
    if (parts.size() != 4) return false;
    for (size_t i = 0; i < 4; ++i) {
        auto value = Decimal(parts[i], 255, 3);
        if (!value) return false;
        if (bytes) (*bytes)[i] = static_cast<uint8_t>(*value);
    }
    return true;
}

// An IPv6 literal without zone: groups of 1 to 4 hex digits, at most one
// "::", optionally a dotted IPv4 tail. `first` gets the first group's value
// (0 when the literal begins with "::") and `unspecified` whether every
// group is zero.
bool IsIpv6(std::string_view text, unsigned* first = nullptr, bool* unspecified = nullptr) {
    // 45 is the length of the longest form: six groups of four digits with their colons (30) and a
    // dotted tail of 15.
    if (text.size() < 2 || text.size() > 45) return false;
    size_t gap = text.find("::");
    // Searching from gap + 1 and not gap + 2 also refuses ":::", where the two pairs overlap.
    if (gap != std::string_view::npos && text.find("::", gap + 1) != std::string_view::npos) return false;
    int groups = 0;
    bool allZero = true;
    unsigned firstValue = 0;
    bool sawFirst = false;
    // Reads the groups on one side of the "::", or the whole text if there is none, and adds them
    // to the shared count. A single colon at either end leaves an empty piece, which is refused.
    auto readSide = [&](std::string_view side, bool mayEndInIpv4) {
        if (side.empty()) return true;
        auto parts = Split(side, ':');
        for (size_t i = 0; i < parts.size(); ++i) {
            std::string_view p = parts[i];
            if (mayEndInIpv4 && i + 1 == parts.size() && p.find('.') != std::string_view::npos) {
                std::array<uint8_t, 4> b{};
                if (!IsIpv4(p, &b)) return false;
                if (b[0] || b[1] || b[2] || b[3]) allZero = false;
                // A dotted tail fills 32 bits, the room of two groups, so one hex group followed
                // by a tail counts as 3.
                groups += 2;
                continue;
            }
            if (p.empty() || p.size() > 4) return false;
            unsigned value = 0;
            for (char c : p) {
                if (!IsHex(c)) return false;
                value = value * 16 + unsigned(HexValue(c));
            }
            if (value) allZero = false;
            if (!sawFirst) {
                firstValue = value;
                sawFirst = true;
            }
            ++groups;
        }
        return true;
    };
    if (gap == std::string_view::npos) {
        if (!readSide(text, true) || groups != 8) return false;
    } else {
        std::string_view left = text.substr(0, gap);
        std::string_view right = text.substr(gap + 2);
        if (!readSide(left, false)) return false;
        // Has to come before the right side is read; otherwise the first group after the gap would
        // be reported as the literal's first, and "::ff02" would look like multicast.
        if (left.empty()) sawFirst = true;  // begins with zeros
        // The gap must stand for at least one group, so at most 7 may be written out beside it.
        if (!readSide(right, true) || groups > 7) return false;
    }
    if (first) *first = firstValue;
    if (unspecified) *unspecified = allZero;
    return true;
}

bool IsHostName(std::string_view text) {
    if (text.empty() || text.size() > 253) return false;
    for (char c : text)
        if (!(IsDigit(c) || IsLetter(c) || c == '-' || c == '.')) return false;
    // Only the front is checked for a hyphen or dot, so a trailing dot passes, as in a fully
    // qualified name.
    return text.front() != '-' && text.front() != '.';
}

bool IsKeyChar(char c) {
    return (c >= 'a' && c <= 'z') || IsDigit(c) || c == '_' || c == '-';
}

// Raw blanks, control characters and bytes from 0x7f up are refused, but an escape may produce any
// byte, so callers must check the decoded value themselves. "%2F" gives 2 * 16 + 15 = 47, a slash,
// and a plus sign stays a plus sign.
std::optional<std::string> PercentDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '%') {
            // The length test comes first, so that both digits exist before they are read: "%2"
            // has i + 2 equal to its size and is refused.
            if (i + 2 >= text.size() || !IsHex(text[i + 1]) || !IsHex(text[i + 2])) return std::nullopt;
            out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
            i += 2;
        } else if (static_cast<unsigned char>(c) <= 0x20 || static_cast<unsigned char>(c) >= 0x7f) {
            return std::nullopt;
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace

// --- Pairing answers ------------------------------------------------------------

bool IsSignalToken(std::string_view token) {
    if (token.size() != kSignalTokenLength) return false;
    for (char c : token)
        if (!(IsDigit(c) || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

// Brings a code as typed into one form: "ab-c 123" becomes "ABC123" and then "ABC-123". Only codes
// of six characters get the hyphen. Normalizing a result again gives the same text, since the
// hyphen is dropped and put back.
std::optional<std::string> NormalizeInviteCode(std::string_view typed) {
    std::string code;
    for (char c : typed) {
        if (c == ' ' || c == '\t' || c == '-') continue;
        if (IsLetter(c))
            code += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        else if (IsDigit(c))
            code += c;
        else
            return std::nullopt;
        // Tested while reading, so that long input is given up at the 17th character kept.
        if (code.size() > 16) return std::nullopt;
    }
    if (code.size() < 4) return std::nullopt;
    if (code.size() == 6) code.insert(3, 1, '-');
    return code;
}

namespace {
StartAnswer ParseStartLine(std::string_view line);
}  // namespace

StartAnswer ParseStartAnswer(std::string_view line) {
    // The servers follow the ICE tail after a blank: their fields hold no
    // slash (percent-encoded), the tail's last field no blank.
    const size_t slash = line.rfind('/');
    // The search starts at the last slash, so a " Ice" in an earlier field is not taken for the
    // tail.
    const size_t blank = line.find(" Ice", slash == std::string_view::npos ? 0 : slash);
    if (slash != std::string_view::npos && blank != std::string_view::npos) {
        StartAnswer answer = ParseStartLine(line.substr(0, blank));
        // The tail counts only behind a valid ICE answer. If ParseIceConfig refuses it, the answer
        // still stands, without servers; if the head is not an ICE answer, the whole line is read
        // again below.
        if (answer.ice) {
            answer.servers = ParseIceConfig(line.substr(blank + 1));
            return answer;
        }
    }
    return ParseStartLine(line);
}

namespace {
// plainLine ends up as the answer without its ICE fields: "Client/ADDR/PORT/ID/ice/TOKEN" leaves
// "Client/ADDR/PORT/ID". If the ICE part has the wrong shape, ice keeps its default and plainLine
// stays the full line. The two invite errors return before plainLine is set, and an unknown first
// word leaves the kind at its default.
StartAnswer ParseStartLine(std::string_view line) {
    StartAnswer answer;
    auto fields = Split(line, '/');
    const std::string_view first = fields[0];
    if (line == "Invite unknown") {
        answer.kind = StartAnswerKind::InviteUnknown;
        return answer;
    }
    if (line == "Invite limit") {
        answer.kind = StartAnswerKind::InviteLimit;
        return answer;
    }
    answer.plainLine = std::string(line);
    if (first == "Server") {
        answer.kind = StartAnswerKind::Server;
        // Server/ice/TOKEN[/CODE]
        if (fields.size() >= 3 && fields[1] == "ice" && IsSignalToken(fields[2]) && fields.size() <= 4) {
            if (fields.size() == 4) {
                auto code = NormalizeInviteCode(fields[3]);
                // A malformed code drops the ICE part as well: the answer is a Server one whose
                // plainLine is still the full line.
                if (!code) return answer;
                answer.inviteCode = *code;
            }
            answer.ice = true;
            answer.token = std::string(fields[2]);
            answer.plainLine = "Server";
        }
        return answer;
    }
    if (first == "Client") {
        answer.kind = StartAnswerKind::Client;
        // The cast matters because isspace is undefined for negative values, which a plain char
        // may hold.
        auto trimmed = [](std::string_view f) {
            while (!f.empty() && std::isspace(static_cast<unsigned char>(f.front()))) f.remove_prefix(1);
            return f;
        };
        if (fields.size() > 1) answer.serverAddress = std::string(trimmed(fields[1]));
        if (fields.size() > 2) {
            std::string_view port = trimmed(fields[2]);
            size_t digits = 0;
            while (digits < port.size() && IsDigit(port[digits])) ++digits;
            // Only the leading digits are read, so "2300 x" gives 2300. No digits, too many, or a
            // value out of range give 0.
            answer.serverPort = Port(port.substr(0, digits)).value_or(0);
        }
        // Client/ADDR/PORT/ID/ice/TOKEN
        if (fields.size() == 6 && fields[4] == "ice" && IsSignalToken(fields[5])) {
            answer.ice = true;
            answer.token = std::string(fields[5]);
            std::string plain;
            for (size_t i = 0; i < 4; ++i) {
                if (i) plain += '/';
                plain += fields[i];
            }
            answer.plainLine = plain;
        }
        return answer;
    }
    return answer;
}
}  // namespace

// --- Signalling answers -----------------------------------------------------------

const std::string* SignalAnswer::Field(std::string_view key) const {
    for (const auto& [k, v] : fields)
        if (k == key) return &v;
    return nullptr;
}

// Reads a word of 1 to 16 letters and then key=value fields parted by blanks. The line is split
// before the values are decoded, so "a=1%202" is one field with the value "1 2". One bad field
// refuses the whole line.
std::optional<SignalAnswer> ParseSignalAnswer(std::string_view line) {
    if (line.size() > 2 * kMaxDescriptionBytes + 256) return std::nullopt;
    SignalAnswer answer;
    auto parts = Split(line, ' ');
    std::string_view word = parts[0];
    if (word.empty() || word.size() > 16) return std::nullopt;
    for (char c : word)
        if (!IsLetter(c)) return std::nullopt;
    answer.word = std::string(word);
    for (size_t i = 1; i < parts.size(); ++i) {
        std::string_view part = parts[i];
        if (part.empty()) continue;  // a doubled blank
        size_t eq = part.find('=');
        // The first '=' parts key and value, so a value may hold more of them: "a=b=c" gives
        // "b=c". Its position is also the key's length, here 1 to 32.
        if (eq == 0 || eq == std::string_view::npos || eq > 32) return std::nullopt;
        std::string_view key = part.substr(0, eq);
        for (char c : key)
            if (!IsKeyChar(c)) return std::nullopt;
        auto value = PercentDecode(part.substr(eq + 1));
        if (!value) return std::nullopt;
        if (answer.fields.size() >= 32) return std::nullopt;
        answer.fields.emplace_back(std::string(key), std::move(*value));
    }
    return answer;
}

std::optional<HostPort> ParseHostPort(std::string_view text) {
    HostPort hp;
    std::string_view host;
    std::string_view port;
    if (!text.empty() && text.front() == '[') {
        size_t close = text.find(']');
        // An IPv6 host must be in brackets with a colon right behind: for "[::1]:80" close is 4,
        // the host is "::1" and the port starts at 6. The size test guards the read of text[close
        // + 1].
        if (close == std::string_view::npos || close + 1 >= text.size() || text[close + 1] != ':')
            return std::nullopt;
        host = text.substr(1, close - 1);
        port = text.substr(close + 2);
        if (!IsIpv6(host)) return std::nullopt;
    } else {
        // An IPv6 host without brackets is refused here: "::1:80" splits at its last colon into
        // "::1", whose colons neither check below accepts.
        size_t colon = text.rfind(':');
        if (colon == std::string_view::npos) return std::nullopt;
        host = text.substr(0, colon);
        port = text.substr(colon + 1);
        if (!IsIpv4(host) && !IsHostName(host)) return std::nullopt;
    }
    auto p = Port(port);
    if (!p) return std::nullopt;
    hp.host = std::string(host);
    hp.port = *p;
    return hp;
}

// A colon in the host can only mean IPv6 for a value from ParseHostPort, so the brackets it
// stripped are put back.
std::string FormatHostPort(const HostPort& hp) {
    std::string out = hp.host.find(':') != std::string::npos ? "[" + hp.host + "]" : hp.host;
    return out + ":" + std::to_string(hp.port);
}

std::optional<IceServers> ParseIceConfig(std::string_view line) {
    auto answer = ParseSignalAnswer(line);
    if (!answer || answer->word != "Ice") return std::nullopt;
    IceServers servers;
    if (const std::string* v = answer->Field("stun")) {
        servers.stun = ParseHostPort(*v);
        // A missing server is fine, but one that is present and malformed refuses the whole
        // configuration.
        if (!servers.stun) return std::nullopt;
    }
    if (const std::string* v = answer->Field("turn")) {
        servers.turn = ParseHostPort(*v);
        if (!servers.turn) return std::nullopt;
    }
    // A missing value passes and leaves out as it was; an empty one is refused. The check runs on
    // the decoded text, so a line end sent as "%0A" is caught too.
    auto credential = [](const std::string* v, std::string& out) {
        if (!v) return true;
        if (v->empty() || v->size() > 512) return false;
        for (char c : *v)
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return false;
        out = *v;
        return true;
    };
    if (!credential(answer->Field("user"), servers.user) || !credential(answer->Field("pass"), servers.pass))
        return std::nullopt;
    if (const std::string* v = answer->Field("expires")) {
        auto value = Decimal(*v, UINT64_MAX);
        if (!value) return std::nullopt;
        servers.expires = *value;
    }
    // A relay is of use only with its credential.
    if (servers.turn && (servers.user.empty() || servers.pass.empty())) servers.turn.reset();
    return servers;
}

// Lines that don't parse, other words and a Peer without a usable desc all return the default
// kind.
PeerAnswer ParsePeerAnswer(std::string_view line) {
    PeerAnswer peer;
    auto answer = ParseSignalAnswer(line);
    if (!answer) return peer;
    if (answer->word == "Wait") {
        peer.kind = PeerAnswerKind::Wait;
    } else if (answer->word == "Gone") {
        peer.kind = PeerAnswerKind::Gone;
    } else if (answer->word == "Peer") {
        const std::string* desc = answer->Field("desc");
        // The limit is the length of kMaxDescriptionBytes in unpadded base64url, rounded up: 1, 2
        // and 3 bytes need 2, 3 and 4 characters. Only the length is checked here; desc is kept
        // encoded.
        if (!desc || desc->empty() || desc->size() > (kMaxDescriptionBytes * 4 + 2) / 3) return peer;
        peer.kind = PeerAnswerKind::Peer;
        peer.desc = *desc;
    }
    return peer;
}

// --- The description ------------------------------------------------------------------

std::string CheckCandidateLine(std::string_view line) {
    constexpr std::string_view prefix = "a=candidate:";
    if (line.substr(0, prefix.size()) != prefix) return "not a candidate line";
    auto parts = Split(line.substr(prefix.size()), ' ');
    // Eight fields end with the type; twelve add "raddr", an address, "rport" and a port. Unlike
    // in ParseSignalAnswer, a doubled blank is not skipped: it makes an empty field, and the line
    // is refused.
    if (parts.size() != 8 && parts.size() != 12) return "wrong number of fields";
    std::string_view foundation = parts[0];
    if (foundation.empty() || foundation.size() > 32) return "bad foundation";
    for (char c : foundation)
        if (!IsIceChar(c)) return "bad foundation";
    if (parts[1] != "1") return "not component 1";
    if (parts[2] != "UDP" && parts[2] != "udp") return "not UDP";
    if (!Decimal(parts[3], 0xffffffffull, 10)) return "bad priority";
    auto address = [](std::string_view a) {
        std::array<uint8_t, 4> b{};
        if (IsIpv4(a, &b)) {
            if (b[0] == 0) return false;    // unspecified
            if (b[0] >= 224) return false;  // multicast, reserved, broadcast
            return true;
        }
        unsigned first = 0;
        bool unspecified = false;
        if (!IsIpv6(a, &first, &unspecified)) return false;
        // Multicast has ff as the first byte: 0xff02 >> 8 is 0xff.
        return !unspecified && (first >> 8) != 0xff;  // nor multicast
    };
    if (!address(parts[4])) return "bad address";
    if (!Port(parts[5])) return "bad port";
    if (parts[6] != "typ") return "no type";
    std::string_view type = parts[7];
    if (type != "host" && type != "srflx" && type != "prflx" && type != "relay") return "bad type";
    if (parts.size() == 12) {
        if (parts[8] != "raddr" || parts[10] != "rport") return "bad related address";
        std::array<uint8_t, 4> b{};
        // Only the form matters for the related address and port, so an unspecified address and
        // port 0 pass here, though they are refused for the candidate itself.
        if (!IsIpv4(parts[9], &b) && !IsIpv6(parts[9])) return "bad related address";
        if (!Decimal(parts[11], 65535, 5)) return "bad related port";
    }
    return {};
}

// The lines may come in any order, with each credential exactly once; having no candidates is
// allowed. why may be null and is written only on refusal.
std::optional<IceDescription> ParseDescription(std::string_view text, std::string* why) {
    auto refuse = [why](const char* reason) -> std::optional<IceDescription> {
        if (why) *why = reason;
        return std::nullopt;
    };
    if (text.size() > kMaxDescriptionBytes) return refuse("too long");
    if (text.empty() || text.back() != '\n') return refuse("not ended by a line end");
    IceDescription d;
    // The final line end is cut off first, or Split would add an empty last line, which would be
    // refused as unknown. Blank lines in between are refused that way.
    auto lines = Split(text.substr(0, text.size() - 1), '\n');
    auto iceField = [](std::string_view value, size_t least) {
        if (value.size() < least || value.size() > 256) return false;
        for (char c : value)
            if (!IsIceChar(c)) return false;
        return true;
    };
    bool haveUfrag = false;
    bool havePwd = false;
    for (std::string_view line : lines) {
        if (line.substr(0, 12) == "a=ice-ufrag:") {
            if (haveUfrag || !iceField(line.substr(12), 4)) return refuse("bad ice-ufrag");
            d.ufrag = std::string(line.substr(12));
            haveUfrag = true;
        } else if (line.substr(0, 10) == "a=ice-pwd:") {
            if (havePwd || !iceField(line.substr(10), 22)) return refuse("bad ice-pwd");
            d.pwd = std::string(line.substr(10));
            havePwd = true;
        } else if (line.substr(0, 12) == "a=candidate:") {
            if (d.candidates.size() >= kMaxIceCandidates) return refuse("too many candidates");
            std::string reason = CheckCandidateLine(line);
            if (!reason.empty()) {
                if (why) *why = reason;
                return std::nullopt;
            }
            // The line is kept whole with its "a=candidate:" prefix, so FormatDescription can
            // write it back unchanged.
            d.candidates.emplace_back(line);
        } else {
            return refuse("unknown line");
        }
    }
    if (!haveUfrag || !havePwd) return refuse("no credentials");
    return d;
}

std::string FormatDescription(const IceDescription& description) {
    std::string out = "a=ice-ufrag:" + description.ufrag + "\na=ice-pwd:" + description.pwd + "\n";
    for (const std::string& c : description.candidates) out += c + "\n";
    return out;
}

namespace {
constexpr char kBase64Url[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
// Must stay the inverse of kBase64Url's order. The padding sign '=' gives -1, so padded text is
// refused.
int Base64UrlValue(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (IsDigit(c)) return c - '0' + 52;
    if (c == '-') return 62;
    if (c == '_') return 63;
    return -1;
}
}  // namespace

std::string Base64UrlEncode(std::string_view bytes) {
    std::string out;
    out.reserve((bytes.size() * 4 + 2) / 3);
    size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        // Going through uint8_t keeps a byte from 0x80 up from being sign-extended over its
        // neighbours.
        uint32_t v = uint32_t(uint8_t(bytes[i])) << 16 | uint32_t(uint8_t(bytes[i + 1])) << 8 |
                     uint32_t(uint8_t(bytes[i + 2]));
        out += kBase64Url[v >> 18];
        out += kBase64Url[(v >> 12) & 63];
        out += kBase64Url[(v >> 6) & 63];
        out += kBase64Url[v & 63];
    }
    // One byte left gives two characters and two give three, with no padding. A lone 0xff gives 63
    // and 48, so "_w".
    size_t rest = bytes.size() - i;
    if (rest == 1) {
        uint32_t v = uint32_t(uint8_t(bytes[i])) << 16;
        out += kBase64Url[v >> 18];
        out += kBase64Url[(v >> 12) & 63];
    } else if (rest == 2) {
        uint32_t v = uint32_t(uint8_t(bytes[i])) << 16 | uint32_t(uint8_t(bytes[i + 1])) << 8;
        out += kBase64Url[v >> 18];
        out += kBase64Url[(v >> 12) & 63];
        out += kBase64Url[(v >> 6) & 63];
    }
    return out;
}

std::optional<std::string> Base64UrlDecode(std::string_view text) {
    // One character over a multiple of four carries only 6 bits, too few for a byte.
    if (text.size() % 4 == 1) return std::nullopt;
    std::string out;
    out.reserve(text.size() * 3 / 4);
    uint32_t bits = 0;
    int count = 0;
    for (char c : text) {
        int v = Base64UrlValue(c);
        if (v < 0) return std::nullopt;
        // Old bits drop off the top of the 32; only the lowest count bits are still waiting to be
        // written.
        bits = bits << 6 | uint32_t(v);
        count += 6;
        if (count >= 8) {
            count -= 8;
            out += static_cast<char>((bits >> count) & 0xff);
        }
    }
    // The bits left over must be zero, so that every text has one reading.
    if (bits & ((1u << count) - 1)) return std::nullopt;
    return out;
}

std::optional<IceDescription> DecodeDescription(std::string_view base64url, std::string* why) {
    // Checked before decoding, so that oversized input costs no work; ParseDescription tests the
    // decoded size again.
    if (base64url.size() > (kMaxDescriptionBytes * 4 + 2) / 3) {
        if (why) *why = "too long";
        return std::nullopt;
    }
    auto text = Base64UrlDecode(base64url);
    if (!text) {
        if (why) *why = "not base64url";
        return std::nullopt;
    }
    return ParseDescription(*text, why);
}

}  // namespace gin
