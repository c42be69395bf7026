// The waiting list's rules, the same for the memory store and the Redis store
// (a redis-server of the test's own), and what only Redis has: the script's
// own checks of its arguments, key prefixes, the address form.

#include <gtest/gtest.h>
#include <hiredis/hiredis.h>

#include <atomic>
#include <future>
#include <map>
#include <set>
#include <thread>

#include "tests/tools/lobby/LobbyTestSupport.h"
#include "tests/tools/lobby/StoreTestSupport.h"
#include "tools/lobby/LobbyCore.h"
#include "tools/lobby/RedisStore.h"

namespace gin::test {
namespace {

using lobby::MemoryStore;
using lobby::PairingStore;
using lobby::RedisStore;
using lobby::SeekResult;

std::string UniquePrefix() {
    return NewPrefix("test");
}

std::unique_ptr<PairingStore> MakeStore(const std::string& kind, int ttlSeconds = 1800,
                                        std::string prefix = UniquePrefix()) {
    return OpenStore(kind, ttlSeconds, prefix);
}

struct Store : ::testing::TestWithParam<std::string> {};

std::string Start(PairingStore& s, const std::string& remote, const std::string& type,
                  const std::string& port, const std::string& mode, const std::string& id = "") {
    std::promise<lobby::HttpAnswer> answer;
    auto future = answer.get_future();
    lobby::StartAnswer(s, remote, type, port, mode, id,
                       [&answer](lobby::HttpAnswer a) { answer.set_value(std::move(a)); });
    return future.get().body;
}

TEST_P(Store, BusyAndSilentServersAreReplaced) {
    auto store = MakeStore(GetParam());
    auto& s = *store;
    EXPECT_EQ(Start(s, "10.0.0.1", "9", "5000", "WANT_CONNECT"), "Server");
    EXPECT_EQ(Start(s, "10.0.0.3", "8", "5002", "WANT_CONNECT"), "Server");  // other game
    EXPECT_EQ(Start(s, "10.0.0.2", "9", "5001", "WANT_CONNECT"), "Client/10.0.0.1/5000/1");
    // Offered servers are not offered twice: the one who found it busy waits.
    EXPECT_EQ(Start(s, "10.0.0.2", "9", "5001", "SERVER_BUSY", "1"), "Server");
    EXPECT_EQ(Start(s, "10.0.0.4", "9", "5003", "WANT_CONNECT"), "Client/10.0.0.2/5001/3");
    EXPECT_EQ(Start(s, "10.0.0.4", "9", "5003", "SERVER_NORESPONSE", "3"), "Server");
    // A server that ended is forgotten; the next seeker waits itself.
    EXPECT_TRUE(lobby::EndAndWait(s, "10.0.0.4", 5003));
    EXPECT_EQ(Start(s, "10.0.0.5", "9", "5004", "WANT_CONNECT"), "Server");
    // A seeker asking again does not find itself.
    EXPECT_EQ(Start(s, "10.0.0.5", "9", "5004", "WANT_CONNECT"), "Server");
    // The other game's server still waits, and the same address with another
    // port is another side.
    EXPECT_EQ(Start(s, "10.0.0.3", "8", "5009", "WANT_CONNECT"), "Client/10.0.0.3/5002/2");
    // Game types 0 and 255 are games like any other.
    EXPECT_EQ(Start(s, "10.0.0.7", "0", "1", "WANT_CONNECT"), "Server");
    EXPECT_EQ(Start(s, "10.0.0.8", "255", "65535", "WANT_CONNECT"), "Server");
    EXPECT_EQ(Start(s, "10.0.0.9", "255", "7", "WANT_CONNECT"), "Client/10.0.0.8/65535/8");
    for (auto [type, port, mode] :
         {std::tuple{"x", "5000", "WANT_CONNECT"}, std::tuple{"9", "0", "WANT_CONNECT"},
          std::tuple{"9", "70000", "WANT_CONNECT"}, std::tuple{"9", "5000", "PLEASE"},
          std::tuple{"256", "5000", "WANT_CONNECT"}, std::tuple{"-1", "5000", "WANT_CONNECT"},
          std::tuple{"", "5000", "WANT_CONNECT"}, std::tuple{"9", "", "WANT_CONNECT"}})
        EXPECT_EQ(Start(s, "10.0.0.6", type, port, mode), "Error") << type << " " << port << " " << mode;
    // An address that is not an address never enters the list.
    EXPECT_EQ(lobby::SeekAndWait(s, "10.0.0.1/5000", 1, 9).kind, SeekResult::Unavailable);
    EXPECT_EQ(lobby::SeekAndWait(s, std::string(65, '1'), 1, 9).kind, SeekResult::Unavailable);
    EXPECT_EQ(lobby::SeekAndWait(s, "10.0.0.1 5000", 1, 9).kind, SeekResult::Unavailable);
    EXPECT_EQ(lobby::SeekAndWait(s, "fe80::1%eth0", 1, 77).kind, SeekResult::Serve);
    EXPECT_EQ(lobby::SeekAndWait(s, "fe80::2%eth0", 2, 77).server.address, "fe80::1%eth0");
    EXPECT_EQ(Start(s, "10.0.0.10", "9", "5010", "WANT_CONNECT"), "Client/10.0.0.5/5004/6");
}

TEST_P(Store, WaitingServerIsForgottenAfterItsTimeUnlessItAsksAgain) {
    auto store = MakeStore(GetParam(), 2);
    EXPECT_EQ(lobby::SeekAndWait(*store, "10.0.0.1", 5000, 9).kind, SeekResult::Serve);
    std::this_thread::sleep_for(std::chrono::milliseconds(2200));
    EXPECT_EQ(lobby::SeekAndWait(*store, "10.0.0.2", 5001, 9).kind, SeekResult::Serve);  // the first is gone
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    EXPECT_EQ(lobby::SeekAndWait(*store, "10.0.0.2", 5001, 9).kind,
              SeekResult::Serve);  // asks again: time anew
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    auto joined = lobby::SeekAndWait(*store, "10.0.0.3", 5002, 9);
    ASSERT_EQ(joined.kind, SeekResult::Join);
    EXPECT_EQ(joined.server.address, "10.0.0.2");
    EXPECT_EQ(joined.server.port, 5001);
}

// Seekers from several threads (and, for Redis, several stores as several
// lobbies would have): two arriving together pair with each other, no
// server is offered twice, nobody is left waiting beside another.
TEST_P(Store, ConcurrentSeekersPairUpExactly) {
    std::string prefix = UniquePrefix();
    std::vector<std::unique_ptr<PairingStore>> stores;
    if (GetParam() == "memory") {
        stores.push_back(MakeStore("memory"));
    } else {
        for (int i = 0; i < 4; ++i) stores.push_back(MakeStore("redis", 1800, prefix));
    }
    constexpr int kThreads = 8, kEach = 250;
    std::vector<std::vector<SeekResult>> results(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            auto& store = *stores[size_t(t) % stores.size()];
            for (int i = 0; i < kEach; ++i)
                results[size_t(t)].push_back(
                    lobby::SeekAndWait(store, "127.0.0.1", uint16_t(1 + t * kEach + i), 9));
        });
    }
    for (auto& t : threads) t.join();
    std::set<uint16_t> served, joined;
    for (auto& list : results) {
        for (auto& r : list) {
            ASSERT_NE(r.kind, SeekResult::Unavailable);
            if (r.kind == SeekResult::Serve) served.insert(r.server.port);
            if (r.kind == SeekResult::Join) {
                EXPECT_TRUE(joined.insert(r.server.port).second) << r.server.port;
            }
        }
    }
    EXPECT_EQ(served.size(), size_t(kThreads * kEach / 2));
    EXPECT_EQ(joined, served);
    EXPECT_EQ(lobby::SeekAndWait(*stores[0], "127.0.0.1", 9999, 9).kind, SeekResult::Serve);
}

INSTANTIATE_TEST_SUITE_P(BothStores, Store, ::testing::Values("memory", "redis"));

TEST(RedisStore, PrefixesKeepListsApart) {
    auto a = MakeStore("redis", 1800, "one:");
    auto b = MakeStore("redis", 1800, "two:");
    EXPECT_EQ(lobby::SeekAndWait(*a, "10.0.0.1", 5000, 9).kind, SeekResult::Serve);
    EXPECT_EQ(lobby::SeekAndWait(*b, "10.0.0.2", 5001, 9).kind, SeekResult::Serve);
    EXPECT_EQ(lobby::SeekAndWait(*a, "10.0.0.3", 5002, 9).server.port, 5000);
    EXPECT_EQ(lobby::SeekAndWait(*b, "10.0.0.4", 5003, 9).server.port, 5001);
}

// The script checks what it is given, whoever calls it; nothing it is given
// is ever taken as a command.
TEST(RedisStore, ScriptRefusesBadArgumentsAndRunsNothingFromThem) {
    redisContext* c = redisConnect("127.0.0.1", SharedRedis().Port());
    ASSERT_TRUE(c && !c->err);
    auto eval = [&](std::vector<std::string> args) {
        std::vector<std::string> all{"EVAL", RedisStore::Script(), "0"};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<const char*> argv;
        std::vector<size_t> lengths;
        for (auto& a : all) {
            argv.push_back(a.data());
            lengths.push_back(a.size());
        }
        auto* r =
            static_cast<redisReply*>(redisCommandArgv(c, int(argv.size()), argv.data(), lengths.data()));
        int type = r ? r->type : -1;
        freeReplyObject(r);
        return type;
    };
    SharedRedis().Command("SET canary alive");
    std::string p = UniquePrefix();
    const std::vector<std::vector<std::string>> bad{
        {p, "seek", "10.0.0.1\r\nFLUSHALL", "5000", "9", "60", "c1", "1000"},
        {p, "seek", "10.0.0.1') redis.call('FLUSHALL') --", "5000", "9", "60", "c1", "1000"},
        {p, "seek", "", "5000", "9", "60", "c1", "1000"},
        {p, "seek", "10.0.0.1/5000", "5000", "9", "60", "c1", "1000"},
        {p, "seek", "10.0.0.1 x", "5000", "9", "60", "c1", "1000"},
        {p, "seek", std::string(65, '1'), "5000", "9", "60", "c1", "1000"},
        {p, "seek", "10.0.0.1", "0", "9", "60", "c1", "1000"},
        {p, "seek", "10.0.0.1", "65536", "9", "60", "c1", "1000"},
        {p, "seek", "10.0.0.1", "50x0", "9", "60", "c1", "1000"},
        {p, "seek", "10.0.0.1", "5000", "256", "60", "c1", "1000"},
        {p, "seek", "10.0.0.1", "5000", "-1", "60", "c1", "1000"},
        {p, "seek", "10.0.0.1", "5000", "9", "0", "c1", "1000"},
        {p, "seek", "10.0.0.1", "5000", "9"},
        {p, "seek", "10.0.0.1", "5000", "9", "60"},
        {p, "seek", "10.0.0.1", "5000", "9", "60", "c 1", "1000"},
        {p, "seek", "10.0.0.1", "5000", "9", "60", std::string(65, 'c'), "1000"},
        {p, "seek", "10.0.0.1", "5000", "9", "60", "c1", "0"},
        {p, "undo", "c1|x", "1000"},
        {p, "undo", "c1"},
        {p, "drop", "10.0.0.1", "5000", "9", "60", "c1", "1000"},
        {std::string(65, 'p'), "seek", "10.0.0.1", "5000", "9", "60", "c1", "1000"},
    };
    for (const auto& args : bad) EXPECT_EQ(eval(args), REDIS_REPLY_ERROR) << args[2] << " " << args[3];
    EXPECT_EQ(eval({p, "seek", "10.0.0.1", "5000", "9", "60", "c1", "1000"}), REDIS_REPLY_ARRAY);
    EXPECT_EQ(eval({p, "undo", "c1", "1000"}), REDIS_REPLY_ARRAY);
    EXPECT_EQ(SharedRedis().Command("GET canary"), "$5");
    redisFree(c);
}

// What a call id does in the script itself: the same call again answers as
// the first time and changes nothing more; "undo" puts back the server a
// call took, or takes off the seeker it entered, once.
TEST(RedisStore, ScriptCallIdsRepeatTheirAnswerAndUndoOnce) {
    redisContext* c = redisConnect("127.0.0.1", SharedRedis().Port());
    ASSERT_TRUE(c && !c->err);
    std::string p = UniquePrefix();
    auto run = [&](std::vector<std::string> args) {
        std::vector<std::string> all{"EVAL", RedisStore::Script(), "0", p};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<const char*> argv;
        std::vector<size_t> lengths;
        for (auto& a : all) {
            argv.push_back(a.data());
            lengths.push_back(a.size());
        }
        auto* r =
            static_cast<redisReply*>(redisCommandArgv(c, int(argv.size()), argv.data(), lengths.data()));
        std::string text;
        for (size_t i = 0; r && r->type == REDIS_REPLY_ARRAY && i < r->elements; ++i) {
            auto* e = r->element[i];
            text += (i ? " " : "") + (e->type == REDIS_REPLY_INTEGER ? std::to_string(e->integer)
                                                                     : std::string(e->str, e->len));
        }
        freeReplyObject(r);
        return text;
    };
    auto seek = [&](const std::string& port, const std::string& call) {
        return run({"seek", "10.0.0.1", port, "9", "60", call, "10000"});
    };
    std::string x = seek("5000", "a");
    ASSERT_EQ(x.substr(0, 2), "2 ");
    std::string xId = x.substr(2);
    EXPECT_EQ(seek("5001", "b"), "1 10.0.0.1/5000 " + xId);
    EXPECT_EQ(seek("5001", "b"), "1 10.0.0.1/5000 " + xId);  // again: the same, nothing more taken
    EXPECT_EQ(seek("5002", "c").substr(0, 2), "2 ");         // nobody else waited
    EXPECT_EQ(run({"undo", "b", "10000"}), "1");             // the server goes back...
    EXPECT_EQ(run({"undo", "b", "10000"}), "0");             // ...once
    EXPECT_EQ(run({"undo", "c", "10000"}), "1");             // the seeker entered by c is taken off
    EXPECT_EQ(seek("5003", "d"), "1 10.0.0.1/5000 " + xId);  // X, first in line again
    EXPECT_EQ(seek("5004", "e").substr(0, 2), "2 ");         // 5002 no longer waits
    // An undone call that reaches Redis after its undo does nothing.
    EXPECT_EQ(run({"undo", "f", "10000"}), "0");
    EXPECT_EQ(seek("5005", "f"), "3");
    EXPECT_EQ(seek("5006", "g"), "1 10.0.0.1/5004 " + std::to_string(std::stoi(xId) + 2));
    redisFree(c);
}

// The script's answer as text: its elements joined by blanks.
std::string ScriptAnswer(redisContext* c, const std::string& prefix, std::vector<std::string> args) {
    std::vector<std::string> all{"EVAL", RedisStore::Script(), "0", prefix};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<const char*> argv;
    std::vector<size_t> lengths;
    for (auto& a : all) {
        argv.push_back(a.data());
        lengths.push_back(a.size());
    }
    auto* r = static_cast<redisReply*>(redisCommandArgv(c, int(argv.size()), argv.data(), lengths.data()));
    std::string text = r && r->type == REDIS_REPLY_ERROR ? "error" : "";
    for (size_t i = 0; r && r->type == REDIS_REPLY_ARRAY && i < r->elements; ++i) {
        auto* e = r->element[i];
        text += (i ? " " : "") +
                (e->type == REDIS_REPLY_INTEGER ? std::to_string(e->integer) : std::string(e->str, e->len));
    }
    freeReplyObject(r);
    return text;
}

// An offer's call id: the same call again is taken as done (never "offered
// already"), and its undo forgets the description, so that the seat may
// offer again.
TEST(RedisStore, ScriptOfferCallIdsRepeatTheirAnswerAndUndo) {
    redisContext* c = redisConnect("127.0.0.1", SharedRedis().Port());
    ASSERT_TRUE(c && !c->err);
    const std::string p = UniquePrefix(), server(64, 'a'), client(64, 'b');
    auto seek = [&](const std::string& port, const std::string& seat, const std::string& call) {
        return ScriptAnswer(c, p,
                            {"seek", "10.0.0.1", port, "9", "60", call, "10000", "i", seat, "", "", "0", "",
                             "120000", "600000", "1000"});
    };
    auto run = [&](std::vector<std::string> args) { return ScriptAnswer(c, p, std::move(args)); };
    ASSERT_EQ(seek("5000", server, "s"), "2 1");
    ASSERT_EQ(seek("5001", client, "c"), "1 10.0.0.1/5000 1 i");
    EXPECT_EQ(run({"offer", client, "ZGVzYw", "o1", "10000"}), "0");
    EXPECT_EQ(run({"offer", client, "ZGVzYw", "o1", "10000"}), "0");  // the same call: done
    EXPECT_EQ(run({"offer", client, "ZGVzYw", "o2", "10000"}), "2");  // another: offered already
    EXPECT_EQ(run({"peer", server}), "0 ZGVzYw");
    EXPECT_EQ(run({"undo", "o1", "10000"}), "1");
    EXPECT_EQ(run({"peer", server}), "1");  // wait: nothing offered
    EXPECT_EQ(run({"offer", client, "ZGVzYzI", "o3", "10000"}), "0");
    EXPECT_EQ(run({"peer", server}), "0 ZGVzYzI");
    // Seats and descriptions of another form are refused, whoever asks.
    for (const auto& bad :
         std::vector<std::vector<std::string>>{{"offer", std::string(65, 'b'), "ZGVzYw", "o4", "10000"},
                                               {"offer", "B", "ZGVzYw", "o4", "10000"},
                                               {"offer", client, "ZGV zYw", "o4", "10000"},
                                               {"offer", client, std::string(8193, 'A'), "o4", "10000"},
                                               {"offer", client, "ZGVzYw", "o 4", "10000"},
                                               {"peer", "x"},
                                               {"seek", "10.0.0.3", "5003", "9", "60", "d", "10000", "i", "",
                                                "", "", "0", "", "120000", "600000", "1000"},
                                               {"seek", "10.0.0.3", "5003", "9", "60", "d", "10000", "", "",
                                                "code", "", "0", "", "120000", "600000", "1000"},
                                               {"seek", "10.0.0.3", "5003", "9", "60", "d", "10000", "x", "",
                                                "", "", "0", "", "120000", "600000", "1000"},
                                               {"verify", "10.0.0.1", "5000", "1 or 1"}})
        EXPECT_EQ(run(bad), "error") << bad[0] << " " << bad[1];
    redisFree(c);
}

// An offer that Redis carries out only after the store's deadline (its
// client was told 503) is undone, so that the client's retry is taken.
TEST(RedisStore, AnOfferAnsweredLateIsUndoneSoThatItsRetryIsTaken) {
    RedisServer redis;
    ASSERT_TRUE(redis.Start());
    RedisStore::Config config;
    std::string error;
    ASSERT_TRUE(lobby::ParseRedisUrl(redis.Url(), config.address, error));
    config.timeoutSeconds = 0.5;
    RedisStore store(config);
    ASSERT_TRUE(store.Open(error)) << error;
    auto seek = [&](const std::string& address, uint16_t port, const std::string& seat) {
        lobby::SeekRequest r;
        r.address = address;
        r.port = port;
        r.type = 9;
        r.ice = true;
        r.seat = seat;
        std::promise<SeekResult> result;
        store.Seek(r, [&](SeekResult s) { result.set_value(std::move(s)); });
        return result.get_future().get();
    };
    auto offer = [&](const std::string& seat) {
        std::promise<lobby::SeatStatus> result;
        store.Offer(seat, "ZGVzYw", [&](lobby::SeatStatus s) { result.set_value(s); });
        return result.get_future().get();
    };
    const std::string server(64, 'a'), client(64, 'b');
    ASSERT_EQ(seek("10.0.0.1", 5000, server).kind, SeekResult::Serve);
    ASSERT_EQ(seek("10.0.0.2", 5001, client).kind, SeekResult::Join);
    {
        RedisStall stall(redis, "DEBUG SLEEP 3");
        EXPECT_EQ(offer(client), lobby::SeatStatus::Unavailable);
        EXPECT_TRUE(stall.StillOn());
        ASSERT_TRUE(stall.WaitUntilOver());
    }
    for (int waited = 0; store.Outstanding() > 0 && waited < 15000; waited += 10)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(store.Outstanding(), 0u);
    EXPECT_EQ(offer(client), lobby::SeatStatus::Ok);
    std::promise<lobby::PeerState> peer;
    store.Peer(server, [&](lobby::PeerState p) { peer.set_value(std::move(p)); });
    auto p = peer.get_future().get();
    EXPECT_EQ(p.kind, lobby::PeerState::Desc);
    EXPECT_EQ(p.desc, "ZGVzYw");
}

// A Redis that stalls beyond the store's deadline: the call completes as
// Unavailable while Redis is still stalled, and what Redis does with it when
// it wakes is undone, so a waiting server is offered again and the seeker
// who was told 503 does not wait. With a short silence limit the store also
// gives up the connection during the stall and connects again.
struct StallCase {
    const char* name;
    const char* command;
    double silentSeconds;
    bool serverWaits;
};
void PrintTo(const StallCase& c, std::ostream* os) {
    *os << c.name;
}
struct RedisStoreStall : ::testing::TestWithParam<StallCase> {};

TEST_P(RedisStoreStall, LateAnswersAreUndoneAndNobodyIsLost) {
    const StallCase& c = GetParam();
    RedisServer redis;
    ASSERT_TRUE(redis.Start());
    RedisStore::Config config;
    std::string error;
    ASSERT_TRUE(lobby::ParseRedisUrl(redis.Url(), config.address, error));
    config.timeoutSeconds = 0.5;
    config.silentSeconds = c.silentSeconds;
    std::mutex logMutex;
    std::string log;
    config.log = [&](const std::string& line) {
        std::lock_guard lock(logMutex);
        log += line + "\n";
    };
    RedisStore store(config);
    ASSERT_TRUE(store.Open(error)) << error;
    if (c.serverWaits) {
        EXPECT_EQ(lobby::SeekAndWait(store, "10.0.0.1", 5000, 9).kind, SeekResult::Serve);
    }
    {
        RedisStall stall(redis, c.command);
        EXPECT_EQ(lobby::SeekAndWait(store, "10.0.0.2", 5001, 9).kind, SeekResult::Unavailable);
        EXPECT_TRUE(stall.StillOn()) << "answered only once Redis was back";
        EXPECT_EQ(lobby::EndAndWait(store, "10.0.0.9", 5009), false);
        ASSERT_TRUE(stall.WaitUntilOver());
    }
    for (int waited = 0; store.Outstanding() > 0 && waited < 15000; waited += 10)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(store.Outstanding(), 0u);
    if (c.serverWaits) {
        auto joined = lobby::SeekAndWait(store, "10.0.0.3", 5002, 9);
        EXPECT_EQ(joined.kind, SeekResult::Join);
        EXPECT_EQ(joined.server.port, 5000);
    }
    // The seeker told 503 is not left waiting.
    EXPECT_EQ(lobby::SeekAndWait(store, "10.0.0.4", 5003, 9).kind, SeekResult::Serve);
    std::lock_guard lock(logMutex);
    EXPECT_NE(log.find("Redis did not answer within"), std::string::npos) << log;
    if (c.silentSeconds < 2) {
        EXPECT_NE(log.find("Redis lost (silent"), std::string::npos) << log;
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, RedisStoreStall,
                         ::testing::Values(StallCase{"SleepWithServer", "DEBUG SLEEP 3", 10, true},
                                           StallCase{"SleepNobodyWaits", "DEBUG SLEEP 3", 10, false},
                                           StallCase{"PauseWithServer", "CLIENT PAUSE 3000 WRITE", 10, true},
                                           StallCase{"PauseNobodyWaits", "CLIENT PAUSE 3000 WRITE", 10,
                                                     false},
                                           StallCase{"SleepPastSilenceLimit", "DEBUG SLEEP 3", 1, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RedisStore, AddressForms) {
    struct Case {
        const char* url;
        bool ok;
        const char* host;
        int port, db;
    };
    for (auto c : {Case{"redis://127.0.0.1:6380", true, "127.0.0.1", 6380, 0},
                   Case{"redis://localhost:6379/3", true, "localhost", 6379, 3},
                   Case{"redis://cache.example", true, "cache.example", 6379, 0},
                   Case{"http://127.0.0.1:6379", false, "", 0, 0}, Case{"redis://", false, "", 0, 0},
                   Case{"redis://h:0", false, "", 0, 0}, Case{"redis://h:70000", false, "", 0, 0},
                   Case{"redis://h:1/x", false, "", 0, 0}, Case{"redis://a b:1", false, "", 0, 0},
                   Case{"redis://user:pw@h:1", false, "", 0, 0}}) {
        lobby::RedisAddress a;
        std::string error;
        EXPECT_EQ(lobby::ParseRedisUrl(c.url, a, error), c.ok) << c.url;
        if (c.ok) {
            EXPECT_EQ(a.host, c.host);
            EXPECT_EQ(a.port, c.port);
            EXPECT_EQ(a.db, c.db);
        }
    }
}

TEST(RedisStore, UnreachableAtOpenIsAClearError) {
    RedisStore::Config config;
    config.address = {"127.0.0.1", FreeTcpPort(), 0};
    RedisStore store(config);
    std::string error;
    EXPECT_FALSE(store.Open(error));
    EXPECT_NE(error.find("cannot use Redis at 127.0.0.1:"), std::string::npos) << error;
}

}  // namespace
}  // namespace gin::test

namespace gin::test {
namespace {

// The per-address budgets: each address its own, the table bounded, and
// addresses that have filled up again make room.
TEST(TokenBuckets, PerAddressBoundedAndPruned) {
    lobby::TokenBuckets buckets(10, 2, 2);
    auto t = std::chrono::steady_clock::now();
    EXPECT_TRUE(buckets.Take("a", t));
    EXPECT_TRUE(buckets.Take("a", t));
    EXPECT_FALSE(buckets.Take("a", t));  // burst of 2 used
    EXPECT_TRUE(buckets.Take("b", t));
    EXPECT_FALSE(buckets.Take("c", t));  // table full, nobody full again
    t += std::chrono::milliseconds(100);
    EXPECT_TRUE(buckets.Take("a", t));  // one came back
    t += std::chrono::milliseconds(300);
    EXPECT_TRUE(buckets.Take("c", t));  // a and b full again: pruned
    EXPECT_LE(buckets.Size(), 2u);
}

}  // namespace
}  // namespace gin::test
