#pragma once
// The waiting list in Redis, shared by every lobby that names the same Redis
// and key prefix. Each pairing is one Lua script, so it is atomic across
// lobbies: a waiting server is offered to exactly one seeker, and a seeker
// that finds none is entered in the same step. Values reach the script only
// as arguments, never as script text.
//
// Everything the memory store keeps is kept here too: entries with their
// abilities, invite codes, the proof of an entry and the entries of each
// address prefix, the signalling sessions and their seats (the keys are
// listed beside the script; each one expires). A change of a session is
// published, and every lobby on the same Redis and prefix wakes the long
// polls it holds for those seats; a lost message costs a poll interval.
//
// The store talks to Redis over one connection driven by hiredis's
// asynchronous interface on an event loop (a thread) of its own, so that
// calls from many threads are pipelined and no caller ever waits. Each call
// has a deadline: when Redis has not answered by then, the call completes
// as Unavailable (the client is told 503), and whatever Redis does with it
// later is undone when its answer arrives (a waiting server it took is put
// back, a seeker it entered is taken off). A slow answer is not a broken
// connection: the connection is replaced only when Redis closes it or stays
// silent far beyond the deadline. A call that was sent on a connection that
// broke is sent again under the same call id, and the script answers a
// repeated id with its first answer, so a retry never pairs twice.
//
// When Redis cannot be reached calls complete as Unavailable at once, and
// the store connects again with growing pauses; each change between
// reachable and lost is logged once.

#include <functional>
#include <memory>
#include <string>

#include "tools/lobby/Store.h"

namespace gin::lobby {

struct RedisAddress {
    std::string host;
    int port = 6379;
    int db = 0;
};
// redis://HOST[:PORT][/DB]; false with `error` set otherwise.
bool ParseRedisUrl(const std::string& url, RedisAddress& out, std::string& error);

class RedisStore : public PairingStore {
  public:
    struct Config {
        RedisAddress address;
        std::string prefix = "gin:lobby:";
        int ttlSeconds = 1800;
        double timeoutSeconds = 2;  // a call not answered by then completes as Unavailable
        double silentSeconds = 10;  // a connection silent this long while asked is replaced
        std::function<void(const std::string&)> log = [](const std::string&) {};
    };
    explicit RedisStore(Config config);
    ~RedisStore() override;
    // Connects; false with `error` set when Redis cannot be reached.
    bool Open(std::string& error);

    void Seek(const std::string& address, uint16_t port, int type, SeekDone done) override;
    void End(const std::string& address, uint16_t port, EndDone done) override;
    bool Reachable() override;
    void Seek(const SeekRequest& r, SeekDone done) override;
    void Verify(const std::string& address, uint16_t port, const std::string& id, EndDone done) override;
    void Offer(const std::string& seat, const std::string& desc, SeatDone done) override;
    void Peer(const std::string& seat, PeerDone done) override;
    void EndSeat(const std::string& seat, SeatDone done) override;
    void Seat(const std::string& seat, InfoDone done) override;
    void EndSeatsOf(const std::string& address, uint16_t port, EndDone done) override;
    void WatchSeat(const std::string& seat, std::chrono::steady_clock::time_point since,
                   std::chrono::steady_clock::time_point until, std::function<void()> wake) override;
    int PollMs() override;

    // Calls whose answer from Redis is still awaited (also those already
    // completed as Unavailable whose late answer is to be undone).
    size_t Outstanding();

    static const char* Script();

    struct Impl;

  private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace gin::lobby
