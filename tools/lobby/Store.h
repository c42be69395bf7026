#pragma once
// The list of game servers that wait for a client, behind one interface: in
// this process's memory, or in Redis so that several lobbies share it.
//
// Pairing: a seeker is sent to the oldest waiting server of its game type,
// which is taken off the list in the same step (it will have its client);
// when none waits, the seeker itself is entered as a waiting server. A side
// that asks again is first taken off the list (it is not waiting any more),
// so a seeker that reports its offered server busy or silent is offered the
// next one, or made a server. A waiting server is forgotten when it ends its
// session or after a time to live. So at most one server of each game type
// waits at any time.
//
// Every call is asynchronous and never blocks its caller: it returns at once
// and its completion runs exactly once, within the store's deadline (an
// answer of Unavailable when the store could not be asked in time). The
// memory store completes inside the call; a remote store completes on a
// thread of its own, so the caller moves the result to its own executor
// (Lobby.cpp posts it to the connection's strand). A completion must not
// block either.

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>

namespace gin::lobby {

struct WaitingServer {
    std::string address;
    uint16_t port = 0;
    int type = 0;
    std::string id;
};

struct SeekResult {
    enum Kind { Serve, Join, Unavailable } kind = Unavailable;
    WaitingServer server;  // Join: the server to join; Serve: this side, with its id
};

// Limits of input that goes into the list (and into Redis keys).
constexpr size_t kMaxAddressLength = 64;
bool ValidEntry(const std::string& address, uint16_t port, int type);

class PairingStore {
  public:
    using SeekDone = std::function<void(SeekResult)>;
    using EndDone = std::function<void(bool)>;  // false: the store cannot be reached

    virtual ~PairingStore() = default;
    virtual void Seek(const std::string& address, uint16_t port, int type, SeekDone done) = 0;
    // The server at (address, port) ended its session.
    virtual void End(const std::string& address, uint16_t port, EndDone done) = 0;
    // Whether the store answers, as last seen: never waits for it.
    virtual bool Reachable() = 0;
};

// The calls above, waiting for their completion: for tests and tools only,
// never on an event loop's thread.
SeekResult SeekAndWait(PairingStore& store, const std::string& address, uint16_t port, int type);
bool EndAndWait(PairingStore& store, const std::string& address, uint16_t port);

class MemoryStore : public PairingStore {
  public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    explicit MemoryStore(
        std::chrono::milliseconds ttl = std::chrono::minutes(30),
        Clock clock = [] { return std::chrono::steady_clock::now(); });
    void Seek(const std::string& address, uint16_t port, int type, SeekDone done) override;
    void End(const std::string& address, uint16_t port, EndDone done) override;
    bool Reachable() override { return true; }
    SeekResult SeekNow(const std::string& address, uint16_t port, int type);
    size_t WaitingCount();

  private:
    struct Entry {
        WaitingServer server;
        std::chrono::steady_clock::time_point since;
    };
    void ForgetLocked(const std::string& address, uint16_t port);
    void ExpireLocked(std::chrono::steady_clock::time_point now);

    std::mutex mutex_;
    std::chrono::milliseconds ttl_;
    Clock clock_;
    std::deque<Entry> waiting_;  // oldest first
    uint64_t nextId_ = 1;
};

}  // namespace gin::lobby
