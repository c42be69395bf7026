#pragma once
// The lobby's answers for meeting with ICE, and the ICE description that the
// two peers exchange through it (docs/SIGNALLING.md). Standard library only:
// the client reads these answers from the network, so every reader here
// takes any bytes and refuses what does not fit, and the fuzz target drives
// them directly.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace gin {

// Limits of the exchanged description.
constexpr size_t kMaxDescriptionBytes = 4096;
constexpr size_t kMaxIceCandidates = 32;
constexpr size_t kSignalTokenLength = 32;

// --- Servers ------------------------------------------------------------------

struct HostPort {
    std::string host;  // an IPv4 or IPv6 literal (without brackets) or a name
    uint16_t port = 0;
};
// "203.0.113.5:3478", "[2001:db8::5]:3478" or "name:3478".
std::optional<HostPort> ParseHostPort(std::string_view text);
// As ParseHostPort writes it back: IPv6 literals in brackets.
std::string FormatHostPort(const HostPort& hp);

// The "Ice" answer of /ice/config (and of a pairing asked with "servers=1"):
// the servers the lobby names.
struct IceServers {
    std::optional<HostPort> stun;
    std::optional<HostPort> turn;
    std::string user;  // TURN user name (time-limited)
    std::string pass;  // TURN password for that user
    uint64_t expires = 0;
};
std::optional<IceServers> ParseIceConfig(std::string_view line);

// --- Pairing answers (start.asp) -------------------------------------------

enum class StartAnswerKind : uint8_t {
    Other,          // none of the below: for the specified reader to judge
    Server,         // "Server..." (with or without the ability)
    Client,         // "Client/ADDR/PORT/ID..." (with or without the ability)
    InviteUnknown,  // "Invite unknown": no waiting server has that code
    InviteLimit,    // "Invite limit": too many codes tried from this address
};

struct StartAnswer {
    StartAnswerKind kind = StartAnswerKind::Other;
    // True when the answer carries a well-formed "ice/TOKEN" tail.
    bool ice = false;
    std::string token;       // 32 lower-case hex digits when `ice`
    std::string inviteCode;  // a server's invite code (may be empty)
    // The line as the dispatcher reader of the specified protocol reads it:
    // the ICE tail taken off ("Server", or "Client/ADDR/PORT/ID").
    std::string plainLine;
    // Client: the server's address and port as the specified reader takes
    // them (blanks after a slash skipped; the port's leading digits, 0 when
    // there are none or it is out of range).
    std::string serverAddress;
    uint16_t serverPort = 0;
    // With the ability, asked for with "servers=1": the STUN and TURN servers
    // after a blank, as /ice/config answers them ("... Ice stun=..."), so
    // that no separate request is needed. Not set when absent or malformed.
    std::optional<IceServers> servers;
};
StartAnswer ParseStartAnswer(std::string_view line);

// A signalling token: exactly 32 lower-case hex digits.
bool IsSignalToken(std::string_view token);

// An invite code as typed by a person, in the lobby's form: upper case,
// blanks taken off, a dash between the halves of a six-character code.
// Nothing when the text cannot be a code (other characters; fewer than 4 or
// more than 16 of the code's characters).
std::optional<std::string> NormalizeInviteCode(std::string_view typed);

// --- Signalling answers (/ice/...) -------------------------------------------

// "WORD key=value key=value": values percent-decoded.
struct SignalAnswer {
    std::string word;
    std::vector<std::pair<std::string, std::string>> fields;
    const std::string* Field(std::string_view key) const;
};
// Nothing for a line that is not of that form (a word of letters, then
// fields with a key of [a-z0-9_-] and a value with valid %XX escapes).
std::optional<SignalAnswer> ParseSignalAnswer(std::string_view line);

// The answer of /ice/peer.
enum class PeerAnswerKind : uint8_t { Bad, Peer, Wait, Gone };
struct PeerAnswer {
    PeerAnswerKind kind = PeerAnswerKind::Bad;
    std::string desc;  // Peer: the base64url text as sent
};
PeerAnswer ParsePeerAnswer(std::string_view line);

// --- The ICE description -------------------------------------------------------

struct IceDescription {
    std::string ufrag;
    std::string pwd;
    // Whole "a=candidate:..." lines, without the line end.
    std::vector<std::string> candidates;
};

// Why a description was refused (empty when it was not).
std::string CheckCandidateLine(std::string_view line);
// Reads the decoded text; nothing when any line breaks the grammar.
std::optional<IceDescription> ParseDescription(std::string_view text, std::string* why = nullptr);
// The text of a description, each line ending in "\n".
std::string FormatDescription(const IceDescription& description);

// base64url without padding.
std::string Base64UrlEncode(std::string_view bytes);
std::optional<std::string> Base64UrlDecode(std::string_view text);

// The whole way from a "Peer desc=..." value to a checked description.
std::optional<IceDescription> DecodeDescription(std::string_view base64url, std::string* why = nullptr);

}  // namespace gin
