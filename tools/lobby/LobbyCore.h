#pragma once
// The lobby's own logic without sockets: its command line, the answers of
// the HTTP dispatcher (start.asp, end.asp, health) and of the UDP matchmaker,
// the per-address request budgets and the rate-limited log.

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "net/TokenBucket.h"
#include "tools/lobby/Store.h"

namespace gin::lobby {

struct Limits {
    size_t headerBytes = 8192;   // request line and header fields
    size_t bodyBytes = 1024;     // a larger body is refused (413)
    double requestSeconds = 10;  // to read one whole request and write its answer
    double idleSeconds = 30;     // a kept-alive connection between requests
    size_t maxConnections = 10000;
    size_t maxPerAddress = 64;  // concurrent connections of one client address
    size_t maxPerPrefix = 256;  // ...and of its network (IPv4 /24, IPv6 /64)
    double rate = 50;           // requests (and lookups) per second per address...
    double burst = 100;         // ...with this many at once
};

struct Options {
    std::string listenAddress = "127.0.0.1";
    uint16_t httpPort = 8080;  // 0: any free port
    uint16_t udpPort = 8100;   // 0: any free port
    int threads = 2;
    Limits limits;
    std::string redisUrl;  // empty: the list lives in this process
    std::string keyPrefix = "gin:lobby:";
    int ttlSeconds = 1800;           // a waiting server is forgotten after this
    double redisTimeoutSeconds = 2;  // a pairing Redis has not answered by then is answered 503

    // Meeting across home routers (docs/SIGNALLING.md).
    std::string stun;            // HOST:PORT of a STUN server for the clients
    std::string turn;            // HOST:PORT of a TURN server...
    std::string turnSecretFile;  // ...and the file with the secret it shares with the lobby
    int turnCredentialSeconds = 21600;
    int sessionSeconds = 120;        // a signalling session after its pairing
    bool probe = true;               // offer only servers that answered the lobby's probe
    size_t maxWaitingPerPrefix = 8;  // waiting entries of one IPv4 /24 or IPv6 /64 (0: any)
};

// Parses the command line; nothing on bad input (with `error` set) or for
// --help (with `error` empty).
std::optional<Options> ParseOptions(int argc, char** argv, std::string& error);
const char* Usage();

// The first value of `key` in a query string, with %XX and '+' decoded;
// empty when absent.
std::string QueryValue(std::string_view query, std::string_view key);
// Text of outside input fit for one log line: printable, bounded.
std::string LogSafe(std::string_view text, size_t max = 40);

struct HttpAnswer {
    int status = 200;
    std::string body;             // without the line end
    const char* allow = nullptr;  // the Allow header of a 405
    std::string log;              // a line for the log, or empty
    // Not answered yet: the front asks again after this many milliseconds
    // while it may hold the request (a long poll, a seeker held for an
    // unproven server), then once more without holding.
    int againMs = 0;
    int holdMs = 0;                      // how long in all the front may hold it
    std::string watch;                   // held for this seat: the store may wake it (WatchSeat)
    std::optional<WaitingServer> probe;  // a new waiting entry for the lobby's probe
};

// What the signalling endpoints and the invite codes need beside the store.
struct IceConfig {
    std::string stun, turn;
    std::string turnSecret;  // empty: no TURN credentials
    int turnCredentialSeconds = 21600;
    bool allowLoopback = false;          // the lobby listens on loopback: such candidates pass
    std::function<int64_t()> wallClock;  // seconds since 1970; the system's when empty
};
class InviteBudget;
struct DispatchContext {
    const IceConfig* ice = nullptr;   // null: no STUN or TURN to tell
    InviteBudget* invites = nullptr;  // null: codes are not budgeted
    InviteBudget* rejoins = nullptr;  // null: a returning client's lookups are not budgeted
    bool mayHold = false;             // the caller can ask again (againMs)
};

// The answers take the store's asynchronous calls: each runs its completion
// exactly once, inside the call when no store is needed (or the store is in
// memory), later otherwise (see Store.h).
using AnswerDone = std::function<void(HttpAnswer)>;

// A request (method and target as received) from `remote`.
void Dispatch(PairingStore& store, std::string_view method, std::string_view target,
              const std::string& remote, AnswerDone done, const DispatchContext& context = {});
// start.asp with the additions: `ice` "1" or empty, `invite` "new", a code
// or empty.
void StartAnswer(PairingStore& store, const std::string& remote, std::string_view query,
                 const DispatchContext& context, AnswerDone done);
// The /ice/ endpoints; `page` is "config", "offer", "peer" or "end".
void IceAnswer(PairingStore& store, const std::string& remote, std::string_view page, std::string_view query,
               const DispatchContext& context, AnswerDone done);
void StartAnswer(PairingStore& store, const std::string& remote, const std::string& type,
                 const std::string& port, const std::string& mode, const std::string& id, AnswerDone done);
// rejoin.asp: a server that lost its client waits for it alone (`lock`,
// `proof`, `grace`), or the client asks where it waits (`key`); `ice` "1"
// or empty as for start.asp.
void RejoinPageAnswer(PairingStore& store, const std::string& remote, std::string_view query,
                      const DispatchContext& context, AnswerDone done);
// The longest wait a server may ask for, in seconds.
constexpr uint32_t kMaxRejoinGraceSeconds = 3600;
// How many proofs' images a claim is checked against: a server may have
// lost this many answers of the lobby in a row.
constexpr int kRejoinProofSteps = 8;
void EndAnswer(PairingStore& store, const std::string& remote, const std::string& port,
               const std::string& mode, AnswerDone done);

constexpr size_t kFrameSize = 350;
using Frame = std::array<uint8_t, kFrameSize>;
// The matchmaker's answer to one datagram: `reply` to send when `answered`,
// else the datagram is dropped; `log` a line for the log, or empty.
using FrameDone = std::function<void(bool answered, const Frame& reply, const std::string& log)>;
// `serving`, when set, hears of each new waiting entry (for the probe).
void MatchmakerAnswer(PairingStore& store, const uint8_t* data, size_t size, const std::string& remote,
                      uint16_t port, FrameDone done,
                      std::function<void(const WaitingServer&)> serving = nullptr);

// The transport's token bucket, one per client address; entries that have
// filled up again are pruned, and the table never holds more than
// `maxEntries`.
class TokenBuckets {
  public:
    using Time = std::chrono::steady_clock::time_point;
    TokenBuckets(uint32_t rate, uint32_t burst, size_t maxEntries = 100000);
    bool Take(const std::string& key, Time now);
    void Prune(Time now);
    size_t Size() const { return buckets_.size(); }

  private:
    static uint64_t Ms(Time t);
    uint32_t rate_, burst_;
    size_t maxEntries_;
    std::unordered_map<std::string, TokenBucket> buckets_;
};

// Log lines, at most `perSecond` (with a burst) so that a flood of refusals
// cannot flood the log; the number left out is told with the next line.
class RateLimitedLog {
  public:
    using Sink = std::function<void(const std::string&)>;
    RateLimitedLog(double perSecond, double burst, Sink sink);
    void Line(const std::string& text);
    void Always(const std::string& text);

  private:
    std::mutex mutex_;
    double rate_, burst_, tokens_;
    std::chrono::steady_clock::time_point last_;
    uint64_t dropped_ = 0;
    Sink sink_;
};

}  // namespace gin::lobby
