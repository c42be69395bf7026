#pragma once
// Signalling between the two seats of one pairing (docs/SIGNALLING.md): the
// seat tokens, the checks of an ICE description, and the answer lines of the
// /ice/ endpoints. Nothing here touches a socket; the store keeps the
// sessions (Store.h) and the front holds a long poll (Lobby.cpp).

#include <cstdint>
#include <string>
#include <string_view>

namespace gin::lobby {

// A seat's token: 128 random bits as 32 lower-case hex digits.
std::string NewToken();
// Well-formed as NewToken makes them.
bool ValidToken(std::string_view token);
// What the store keeps instead of the token itself (SHA-256, hex), so that a
// copy of the store holds no token that could be used.
std::string SeatKey(std::string_view token);

// Random bytes from the kernel; false when it gave none.
bool RandomBytes(void* out, size_t size);

constexpr size_t kMaxDescriptionBytes = 4096;  // decoded, as the clients' reader (net/Signalling.h)

// An IP literal, checked for use as the aim of a peer's connectivity checks.
enum class AddressUse { Relay, Unspecified, Loopback, Multicast, Broadcast, Malformed };
AddressUse ClassifyAddress(std::string_view literal);

struct DescriptionCheck {
    bool ok = false;
    bool tooLarge = false;  // 413 rather than 400
    std::string why;        // for the log: what was wrong (no input text)
};
// The decoded description (see docs/SIGNALLING.md, "The description"): the
// clients' own reader (net/Signalling.h), and no candidate that aims at an
// address the lobby does not relay for.
// `allowLoopback` when the lobby itself listens on a loopback address.
DescriptionCheck CheckDescription(std::string_view text, bool allowLoopback);
// The same for the base64url text of the `desc` field.
DescriptionCheck CheckEncodedDescription(std::string_view encoded, bool allowLoopback);

// A field value of an answer line: %XX for everything but unreserved
// characters (and, with `hostPort`, the ':' '[' ']' of an address).
std::string PercentEncode(std::string_view value, bool hostPort = false);

// "HOST:PORT" or "[V6]:PORT" of a STUN or TURN server option; false when it
// is neither (a name is allowed for HOST).
bool ValidHostPort(std::string_view text);

// An address as the answers write it: an IPv4-mapped IPv6 address as the
// dotted IPv4 address, anything else as given.
std::string PlainAddress(const std::string& address);
bool IsIpv6(std::string_view address);

// The prefix an address counts against in per-prefix limits: IPv4 /24,
// IPv6 /64; the address itself when it is neither.
std::string AddressPrefix(const std::string& address);

}  // namespace gin::lobby
