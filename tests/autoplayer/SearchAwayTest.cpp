// The computer opponent in this process on the real platform, its expert
// search held up on purpose: the event loop goes on meanwhile (a chat line is
// answered), the move is played when the search ends, and a side that closes
// during a search drops its move without touching what is gone.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QUdpSocket>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "ScriptedServer.h"
#include "autoplayer/BotWindow.h"
#include "platform/qt/QtPlatform.h"

namespace gin {
namespace {

// The platform's background, each piece of work held at a gate until the
// test opens it (or 20 seconds have passed, so that a fault fails instead of
// hanging). What the work touches is shared with it: it may outlive the gate.
class GatedBackground : public Background {
  public:
    explicit GatedBackground(Background& inner) : inner_(inner) {}
    void Run(Work work, Done done) override {
        inner_.Run(
            [s = state_, work = std::move(work)] {
                ++s->started;
                s->running = true;
                {
                    std::unique_lock<std::mutex> lock(s->mutex);
                    s->opened.wait_for(lock, std::chrono::seconds(20), [&] { return s->open; });
                }
                work();
                s->running = false;
            },
            std::move(done));
    }
    void Open() {
        std::lock_guard<std::mutex> lock(state_->mutex);
        state_->open = true;
        state_->opened.notify_all();
    }
    int Started() const { return state_->started; }
    bool Running() const { return state_->running; }

  private:
    struct State {
        std::mutex mutex;
        std::condition_variable opened;
        bool open = false;
        std::atomic<int> started{0};
        std::atomic<bool> running{false};
    };
    Background& inner_;
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

// Turns the event loop until `done` holds or `ms` have passed.
bool RunUntil(const std::function<bool()>& done, int ms) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    }
    return true;
}

quint16 FreePort() {
    QUdpSocket probe;
    return probe.bind(QHostAddress::LocalHost, 0) ? probe.localPort() : 0;
}

// A server on loopback and the expert joining it, both on this thread's loop.
struct Table {
    Table() : serverLink(serverPlatform.platform, Ports()), server(serverLink) {
        serverLink.SetNotify([this](NotifyCode code) { server.OnNotify(code); });
        botLink = std::make_unique<NetLink>(botPlatform.platform, ports);
        botLink->SetAttemptLimit(kBotAttemptLimit);
        botLink->SetResendInterval(kBotResendIntervalMs);
        bot = std::make_unique<BotWindow>(*botLink, botPlatform.timers, botPlatform.loop, state,
                                          [this](BotEnd) { botClosedWhileSearching = gate.Running(); });
        Strategy& strategy = bot->Player().GetStrategy();
        strategy.SetLevel(BotLevel::Expert);
        strategy.SetPassPause(0);
        strategy.SetSeed(7);
        strategy.SetBackground(&gate);
        bot->SetServer("127.0.0.1", kJoinModeWord);
    }
    NetPorts Ports() {
        ports.game = FreePort();
        return ports;
    }
    bool Start() {
        if (ports.game == 0 || !serverLink.Connect(1, "", CONNECT_SERVE, kGameType)) return false;
        server.Start();
        bot->Create();
        return true;
    }

    NetPorts ports;
    qt::QtPlatform serverPlatform;
    qt::QtPlatform botPlatform;  // outlives the computer: its end waits for a search still running
    NetLink serverLink;
    ScriptedServer server;
    GatedBackground gate{botPlatform.background};
    DeckTable deckTable;
    BotGameState state{deckTable};
    std::unique_ptr<NetLink> botLink;
    std::unique_ptr<BotWindow> bot;
    std::optional<bool> botClosedWhileSearching;
};

class SearchAway : public ::testing::Test {
  protected:
    int argc = 1;
    char name[24] = "search_away_test";
    char* argv[2] = {name, nullptr};
    QCoreApplication app{argc, argv};
};

TEST_F(SearchAway, ChatIsAnsweredDuringASearchAndTheMoveFollowsIt) {
    Table t;
    ASSERT_TRUE(t.Start());
    ASSERT_TRUE(RunUntil([&] { return t.gate.Started() >= 1 || !t.server.fault.empty(); }, 30000))
        << "the expert never searched";
    ASSERT_EQ(t.server.fault, "");
    const int movesBefore = t.server.movesReceived;
    std::optional<bool> searchingWhenAnswered;
    t.server.onChat = [&](const std::string&) { searchingWhenAnswered = t.gate.Running(); };
    ASSERT_TRUE(t.serverLink.SendChat("are you there?"));
    // Its answer comes half a second after the line, while the search is held.
    ASSERT_TRUE(RunUntil([&] { return searchingWhenAnswered.has_value(); }, 10000))
        << "no answer to the chat";
    EXPECT_TRUE(*searchingWhenAnswered) << "the chat was answered only after the search";
    EXPECT_EQ(t.server.movesReceived, movesBefore) << "a move was played before its search ended";
    t.gate.Open();
    // The game goes on: the move, the server's answer, the expert's next searches.
    EXPECT_TRUE(RunUntil([&] { return t.gate.Started() >= 4 || !t.server.fault.empty(); }, 30000));
    EXPECT_GT(t.server.movesReceived, movesBefore);
    EXPECT_EQ(t.server.fault, "");
}

TEST_F(SearchAway, ASideClosedDuringASearchDropsItsMove) {
    Table t;
    ASSERT_TRUE(t.Start());
    ASSERT_TRUE(RunUntil([&] { return t.gate.Started() >= 1; }, 30000)) << "the expert never searched";
    const int movesBefore = t.server.movesReceived;
    t.serverLink.Leave();
    ASSERT_TRUE(RunUntil([&] { return t.botClosedWhileSearching.has_value(); }, 10000))
        << "the computer did not close";
    EXPECT_TRUE(*t.botClosedWhileSearching);
    // Gone before its search ends: the result must find nothing to play on.
    t.bot.reset();
    t.gate.Open();
    // One piece at a time, results in order: once this one's is back, the
    // search's has been handed to the loop too.
    bool after = false;
    t.botPlatform.background.Run([] {}, [&] { after = true; });
    EXPECT_TRUE(RunUntil([&] { return after; }, 30000));
    EXPECT_EQ(t.server.movesReceived, movesBefore);
}

}  // namespace
}  // namespace gin
