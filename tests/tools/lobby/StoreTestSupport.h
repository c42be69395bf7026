#pragma once
// The pairing stores under test: the memory store, or a Redis store on one
// redis-server shared by the whole test program.

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>

#include "tests/tools/lobby/LobbyTestSupport.h"
#include "tools/lobby/RedisStore.h"
#include "tools/lobby/Store.h"

namespace gin::test {

// One redis-server for the whole program, stopped when it ends.
inline RedisServer& SharedRedis() {
    static RedisServer redis;
    static bool started = [] {
        bool ok = redis.Start();
        if (!ok) ADD_FAILURE() << "redis-server did not start";
        return ok;
    }();
    (void)started;
    return redis;
}

// A key prefix no other store of this run has: `tag`, the process and a count.
inline std::string NewPrefix(const std::string& tag) {
    static std::atomic<int> n{0};
    return tag + std::to_string(::getpid()) + ":" + std::to_string(n++) + ":";
}

// A store of `kind`: "memory", or Redis on the shared server under `prefix`
// (a Redis store stands for one lobby; stores of one prefix share one list).
inline std::unique_ptr<lobby::PairingStore> OpenStore(const std::string& kind, int ttlSeconds,
                                                      const std::string& prefix) {
    if (kind == "memory") return std::make_unique<lobby::MemoryStore>(std::chrono::seconds(ttlSeconds));
    lobby::RedisStore::Config config;
    std::string error;
    EXPECT_TRUE(lobby::ParseRedisUrl(SharedRedis().Url(), config.address, error)) << error;
    config.prefix = prefix;
    config.ttlSeconds = ttlSeconds;
    auto store = std::make_unique<lobby::RedisStore>(config);
    EXPECT_TRUE(store->Open(error)) << error;
    return store;
}

}  // namespace gin::test
