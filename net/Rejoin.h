#pragma once
// Coming back through the lobby after a lost link, for a match that was made
// there: the values both sides derive from the match's resume token, and the
// lobby requests that carry them. Standard library only.
//
// - The returning client asks the lobby for its server under the key
//   RejoinKey(token); the server waits under the lock RejoinLock(key), the
//   SHA-256 of the key's text, which the lobby can check a key against but
//   never turn back into one (nor a key into the token).
// - The first request that waits under a lock holds it; a later one must
//   show the next element of the server's chain (RejoinProof): elements
//   are SHA-256 images of each other, handed out from the end of the chain
//   backwards, so that nobody who read an earlier request can make the next.
// - NetLink's own checks of the token still decide who takes the seat.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace gin {

// SHA-256 of `data`, as 64 lower-case hex digits.
std::string Sha256Hex(std::string_view data);

constexpr size_t kRejoinTokenSize = 16;
using RejoinToken = std::array<uint8_t, kRejoinTokenSize>;
// Elements of a server's chain: at most this many waits in one match.
constexpr uint32_t kRejoinChainLength = 1024;
// A waiting server asks the lobby again this often (its address as the lobby
// sees it may have changed, or a meeting that failed used up its entry).
constexpr uint32_t kRejoinRenewMs = 15000;
// A returning client asks the lobby this often while its round runs; after
// a request that got no answer (the requests block, as the dispatcher's do),
// only after kRejoinQuietMs.
constexpr uint32_t kRejoinLookupMs = 2000;
constexpr uint32_t kRejoinQuietMs = 10000;

std::string RejoinKey(const RejoinToken& token);
std::string RejoinLock(std::string_view key);
// The element a server shows with its `n`th wait (n from 1), or empty past
// the chain's end.
std::string RejoinProof(const RejoinToken& token, uint32_t n);

// BASE/rejoin.asp?type=T&port=P&lock=L&proof=R&grace=S: the server waits for
// its one client for S seconds.
std::string RejoinWaitAddress(std::string_view base, uint8_t gameType, uint16_t port, std::string_view lock,
                              std::string_view proof, uint32_t graceSeconds);
// BASE/rejoin.asp?type=T&port=P&key=K: the client asks where its server waits.
std::string RejoinSeekAddress(std::string_view base, uint8_t gameType, uint16_t port, std::string_view key);

// The lobby's answers, read by both sides (the first line of the body).
struct RejoinAnswer {
    enum class Kind : uint8_t {
        Waiting,    // "Server": the server's wait is registered
        Found,      // "Client/ADDR/PORT/ID": the client's server
        Unknown,    // "Rejoin unknown": nobody waits under that key (yet, or any more)
        Refused,    // "Forbidden", a limit, an error: this request changed nothing
        NoAbility,  // anything else ("Not Found" of a lobby without the page)
    } kind = Kind::NoAbility;
    std::string address;
    uint16_t port = 0;
};
RejoinAnswer ParseRejoinAnswer(std::string_view line);

}  // namespace gin
