// The real autoplayer program against a scripted game server on 127.0.0.1:
// it joins, plays a whole match, asks for a new one, and ends with status 0
// when the server leaves.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QTimer>
#include <QUdpSocket>

#include <csignal>
#include <fstream>
#include <random>
#include <string>

#include <signal.h>

#include "autoplayer/Strategy.h"
#include "net/NetLink.h"
#include "platform/qt/QtPlatform.h"

namespace gin {
namespace {

// Resident set high-water mark of a process, in kB (0 if unknown).
long PeakResidentKb(qint64 pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    return 0;
}

// A game server that deals and plays its own turns greedily, checking each
// move of the computer against its copy of the match.
class ScriptedServer : public BotIo {
public:
    explicit ScriptedServer(NetLink& link) : link_(link), state_(table_, GameFlavor::Client), strategy_(state_, *this, true) {
        state_.players[0].name = "Host";
        state_.maxKnock = 10;
        state_.playTo = 100;
        strategy_.SetPassPause(0);
    }

    FrameBuffer& Outgoing() override { return link_.Outgoing().Raw(); }
    void Send() override { link_.SendReliable(1); }
    void PumpWait(std::uint32_t) override {}

    std::string fault;
    int hands = 0;
    int matchWinner = -1;
    bool newMatchAsked = false;
    std::string opponentName;

    void OnNotify(NotifyCode code) {
        if (code == NOTIFY_CLOSED) fault = "link closed";
        if (code != NOTIFY_FRAME) return;
        const FrameBuffer in = link_.Incoming().Raw();
        Handle(in);
        link_.AdvanceDelivery();
    }

private:
    bool Move(const FrameBuffer& in, bool knock) {
        HandMoveMessage m;
        if (!ReadHandMove(in, m) || state_.players[1].slots[m.slot].present != FLAG_YES) return false;
        ApplySnapshot(state_, m.snapshot);
        if (knock) state_.LayKnockCard(1, m.slot);
        else state_.Discard(1, m.slot);
        state_.CompactHand(1);
        return true;
    }

    void Handle(const FrameBuffer& in) {
        switch (in[0]) {
        case MSG_PLAYER_NAME:
            opponentName = ReadPlayerName(in);
            StartHand();
            break;
        case MSG_NEW_MATCH:
            newMatchAsked = matchWinner >= 0;
            break;
        case MSG_TOOK_STOCK:
            if (state_.players[1].slots[10].present == FLAG_YES) fault = "second take";
            state_.TakeFromStock(1);
            break;
        case MSG_TOOK_UPCARD:
            if (state_.discardPile.empty() || state_.players[1].slots[10].present == FLAG_YES) fault = "bad take";
            else state_.TakeUpcard(1);
            break;
        case MSG_DISCARD:
            if (!Move(in, false)) fault = "bad discard";
            state_.phase = PhaseDraw;
            strategy_.TakeTurn();
            break;
        case MSG_KNOCK:
            if (!Move(in, true)) fault = "bad knock";
            EndOfHand(state_.ScoreHand(FLAG_NO, true));
            break;
        case MSG_PASS:
            state_.phase = PhaseUpcardSecond;
            strategy_.TakeTurn();
            break;
        case MSG_PASS_AGAIN:
            state_.phase = PhaseStockOnly;
            strategy_.TakeTurn();
            break;
        default:
            break;
        }
        std::uint8_t result = 0;
        while (matchWinner < 0 && strategy_.TakeHandEnd(result)) EndOfHand(result);
    }

    void StartHand() {
        state_.ResetHand();
        state_.ShuffleWithSeed(random_());
        ComposeDeal(Outgoing(), state_);
        Send();
        state_.DealHand();
        state_.phase = state_.nextHandFirst == 0 ? PhaseUpcardFirst : PhaseOpponent;
        if (state_.nextHandFirst == 0) strategy_.TakeTurn();
    }

    void EndOfHand(std::uint8_t result) {
        ++hands;
        if (result == kMatchGoesOn) StartHand();
        else matchWinner = result;
    }

    NetLink& link_;
    DeckTable table_;
    BotGameState state_;
    Strategy strategy_;
    std::mt19937 random_{2024};
};

TEST(AutoplayerProcess, PlaysAWholeMatchAgainstAServerOnLoopback) {
    int argc = 1;
    char name[] = "autoplayer_process_test";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);

    // A free port for the game server.
    quint16 port = 0;
    {
        QUdpSocket probe;
        ASSERT_TRUE(probe.bind(QHostAddress::LocalHost, 0));
        port = probe.localPort();
    }
    qt::QtPlatform platform;
    NetPorts ports;
    ports.game = port;
    NetLink link(platform.platform, ports);
    ScriptedServer server(link);
    link.SetNotify([&](NotifyCode code) { server.OnNotify(code); });
    ASSERT_TRUE(link.Connect(1, "", CONNECT_SERVE, kGameType));

    QProcess bot;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("GIN_GAME_PORT", QString::number(port));
    bot.setProcessEnvironment(env);
    bot.start(AUTOPLAYER_PATH, {"/127.0.0.1/GameServer"});
    ASSERT_TRUE(bot.waitForStarted(5000));

    long peakKb = 0;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        peakKb = std::max(peakKb, PeakResidentKb(bot.processId()));
        if (!server.fault.empty() || server.newMatchAsked) app.quit();
    });
    poll.start(50);
    QTimer::singleShot(120000, &app, &QCoreApplication::quit);  // a stuck match fails below
    app.exec();
    poll.stop();

    EXPECT_EQ(server.fault, "");
    EXPECT_EQ(server.opponentName, "Tavrik");
    EXPECT_GE(server.matchWinner, 0) << "the match did not end; hands played: " << server.hands;
    EXPECT_TRUE(server.newMatchAsked);
    RecordProperty("hands", server.hands);
    RecordProperty("autoplayer_peak_rss_kb", static_cast<int>(peakKb));
    std::printf("autoplayer peak resident memory: %ld kB over %d hands\n", peakKb, server.hands);

    // The server leaves; the computer opponent ends normally and silently.
    link.Leave();
    QTimer::singleShot(3000, &app, &QCoreApplication::quit);
    QObject::connect(&bot, &QProcess::finished, &app, &QCoreApplication::quit);
    if (bot.state() != QProcess::NotRunning) app.exec();
    ASSERT_TRUE(bot.state() == QProcess::NotRunning || bot.waitForFinished(2000));
    EXPECT_EQ(bot.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(bot.exitCode(), 0);
    EXPECT_TRUE(bot.readAllStandardOutput().isEmpty());
    EXPECT_TRUE(bot.readAllStandardError().isEmpty());
}

// A log-out, kill or Ctrl+C: the computer opponent leaves the session, so
// the server hears of it at once, and ends with status 0.
class AutoplayerQuitSignal : public ::testing::TestWithParam<int> {};

TEST_P(AutoplayerQuitSignal, LeavesAndEndsNormally) {
    int argc = 1;
    char name[] = "autoplayer_process_test";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    quint16 port = 0;
    {
        QUdpSocket probe;
        ASSERT_TRUE(probe.bind(QHostAddress::LocalHost, 0));
        port = probe.localPort();
    }
    qt::QtPlatform platform;
    NetPorts ports;
    ports.game = port;
    NetLink link(platform.platform, ports);
    // A server that takes the join and then only listens.
    bool named = false, closed = false;
    link.SetNotify([&](NotifyCode code) {
        if (code == NOTIFY_FRAME) {
            named = named || link.Incoming().Raw()[0] == MSG_PLAYER_NAME;
            link.AdvanceDelivery();
        }
        if (code == NOTIFY_CLOSED) closed = true;
    });
    ASSERT_TRUE(link.Connect(1, "", CONNECT_SERVE, kGameType));

    QProcess bot;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("GIN_GAME_PORT", QString::number(port));
    bot.setProcessEnvironment(env);
    bot.start(AUTOPLAYER_PATH, {"/127.0.0.1/GameServer"});
    ASSERT_TRUE(bot.waitForStarted(5000));
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (named || closed || bot.state() == QProcess::NotRunning) app.quit();
    });
    poll.start(10);
    QTimer::singleShot(10000, &app, &QCoreApplication::quit);
    app.exec();
    ASSERT_TRUE(named) << "the computer opponent did not join";

    ASSERT_EQ(::kill(static_cast<pid_t>(bot.processId()), GetParam()), 0);
    // Well within the time a resend or keep-alive would take to notice.
    QObject::disconnect(&poll, nullptr, nullptr, nullptr);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (closed && bot.state() == QProcess::NotRunning) app.quit();
    });
    QTimer::singleShot(3000, &app, &QCoreApplication::quit);
    app.exec();
    EXPECT_TRUE(closed) << "the server was not told";
    ASSERT_TRUE(bot.state() == QProcess::NotRunning || bot.waitForFinished(2000));
    EXPECT_EQ(bot.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(bot.exitCode(), 0);
    EXPECT_TRUE(bot.readAllStandardError().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Signals, AutoplayerQuitSignal, ::testing::Values(SIGTERM, SIGINT, SIGHUP),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(info.param == SIGTERM  ? "SIGTERM"
                                                : info.param == SIGINT ? "SIGINT"
                                                                       : "SIGHUP");
                         });

TEST(AutoplayerProcess, EmptyCommandLineEndsAtOnce) {
    QProcess bot;
    bot.start(AUTOPLAYER_PATH, {});
    ASSERT_TRUE(bot.waitForFinished(5000));
    EXPECT_NE(bot.exitCode(), 0);
    EXPECT_TRUE(bot.readAllStandardOutput().isEmpty());
}

}  // namespace
}  // namespace gin
