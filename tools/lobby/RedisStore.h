#pragma once
// The waiting list in Redis, shared by every lobby that names the same Redis
// and key prefix. Each pairing is one Lua script, so it is atomic across
// lobbies: a waiting server is offered to exactly one seeker, and a seeker
// that finds none is entered in the same step. Values reach the script only
// as arguments, never as script text.
//
// Keys: see the script (RedisStore.cpp); the signalling sessions live beside
// the waiting list, under the same prefix, so that a pairing and its seats
// are made in one step.
//
// When Redis cannot be reached the store answers Unavailable at once, and a
// thread of its own connects again with growing pauses; each change between
// reachable and lost is logged once.

#include <condition_variable>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tools/lobby/Store.h"

struct redisContext;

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
        int connections = 2;  // one per thread that may ask at once
        std::function<void(const std::string&)> log = [](const std::string&) {};
    };
    explicit RedisStore(Config config);
    ~RedisStore() override;
    // Connects; false with `error` set when Redis cannot be reached.
    bool Open(std::string& error);

    using PairingStore::Seek;
    SeekResult Seek(const SeekRequest& request) override;
    bool End(const std::string& address, uint16_t port) override;
    bool Reachable() override;
    bool Verify(const std::string& address, uint16_t port, const std::string& id) override;
    SeatStatus Offer(const std::string& seat, const std::string& desc) override;
    PeerState Peer(const std::string& seat) override;
    SeatStatus EndSeat(const std::string& seat) override;
    SeatInfo Seat(const std::string& seat) override;
    bool EndSeatsOf(const std::string& address, uint16_t port) override;

    static const char* Script();

  private:
    redisContext* Connect(std::string& error);
    redisContext* Acquire();
    void Release(redisContext* context, bool broken);
    void MarkLost();
    void Reconnect();
    // Runs the script with these arguments; false when Redis is lost or refuses.
    bool Run(const std::vector<std::string>& args, std::vector<std::string>& out);

    Config config_;
    std::string sha_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<redisContext*> idle_;
    bool up_ = false;
    bool stopping_ = false;
    std::thread reconnector_;
};

}  // namespace gin::lobby
