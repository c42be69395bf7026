// The real autoplayer program against a scripted game server on 127.0.0.1:
// it joins, plays a whole match (at its default level; one hand at the
// others), asks for a new one, and ends with status 0 when the server leaves.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QTimer>
#include <QUdpSocket>

#include <csignal>
#include <fstream>
#include <string>

#include <signal.h>

#include "ScriptedServer.h"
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

// The game server's side on a free port of 127.0.0.1, the application that
// runs its events, and the real program started against it.
struct ServerOnLoopback {
    static quint16 FreePort() {
        QUdpSocket probe;
        return probe.bind(QHostAddress::LocalHost, 0) ? probe.localPort() : 0;
    }
    static NetPorts GamePorts(quint16 port) {
        NetPorts ports;
        ports.game = port;
        return ports;
    }
    // Starts the program with `line` against this server's port.
    bool StartBot(QProcess& bot, const QString& line) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("GIN_GAME_PORT", QString::number(port));
        bot.setProcessEnvironment(env);
        bot.start(AUTOPLAYER_PATH, {line});
        return bot.waitForStarted(5000);
    }

    int argc = 1;
    char name[24] = "autoplayer_process_test";
    char* argv[2] = {name, nullptr};
    QCoreApplication app{argc, argv};
    quint16 port = FreePort();
    qt::QtPlatform platform;
    NetLink link{platform.platform, GamePorts(port)};
};

// The command line, what the computer opponent says on standard error, and
// whether the run lasts a whole match or one hand.
struct LevelCase {
    const char* name;
    const char* line;
    const char* stderrText;
    bool wholeMatch;
};
class AutoplayerMatch : public ::testing::TestWithParam<LevelCase> {};

TEST_P(AutoplayerMatch, PlaysAgainstAServerOnLoopback) {
    ServerOnLoopback side;
    ASSERT_NE(side.port, 0);
    QCoreApplication& app = side.app;
    NetLink& link = side.link;
    ScriptedServer server(link);
    link.SetNotify([&](NotifyCode code) { server.OnNotify(code); });
    ASSERT_TRUE(link.Connect(1, "", CONNECT_SERVE, kGameType));
    server.Start();

    QProcess bot;
    ASSERT_TRUE(side.StartBot(bot, GetParam().line));

    long peakKb = 0;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        peakKb = std::max(peakKb, PeakResidentKb(bot.processId()));
        if (!server.fault.empty() || server.newMatchAsked || (!GetParam().wholeMatch && server.hands >= 1))
            app.quit();
    });
    poll.start(50);
    QTimer::singleShot(120000, &app, &QCoreApplication::quit);  // a stuck match fails below
    app.exec();
    poll.stop();

    EXPECT_EQ(server.fault, "");
    EXPECT_EQ(server.opponentName, "Tavrik");
    if (GetParam().wholeMatch) {
        EXPECT_GE(server.matchWinner, 0) << "the match did not end; hands played: " << server.hands;
        EXPECT_TRUE(server.newMatchAsked);
    } else {
        EXPECT_GE(server.hands, 1) << "no hand ended";
    }
    RecordProperty("hands", server.hands);
    RecordProperty("autoplayer_peak_rss_kb", static_cast<int>(peakKb));
    std::printf("autoplayer %s: peak resident memory %ld kB over %d hands\n", GetParam().line, peakKb,
                server.hands);

    // The server leaves; the computer opponent ends normally and silently.
    link.Leave();
    QTimer::singleShot(3000, &app, &QCoreApplication::quit);
    QObject::connect(&bot, &QProcess::finished, &app, &QCoreApplication::quit);
    if (bot.state() != QProcess::NotRunning) app.exec();
    ASSERT_TRUE(bot.state() == QProcess::NotRunning || bot.waitForFinished(2000));
    EXPECT_EQ(bot.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(bot.exitCode(), 0);
    EXPECT_TRUE(bot.readAllStandardOutput().isEmpty());
    EXPECT_EQ(bot.readAllStandardError().toStdString(), GetParam().stderrText);
}

INSTANTIATE_TEST_SUITE_P(
    Levels, AutoplayerMatch,
    ::testing::Values(LevelCase{"DefaultWholeMatch", "/127.0.0.1/GameServer", "", true},
                      LevelCase{"ExpertOneHand", "/127.0.0.1/GameServer/expert", "", false},
                      LevelCase{"StandardOneHand", "/127.0.0.1/GameServer/standard", "", false},
                      LevelCase{"UnknownLevelOneHand", "/127.0.0.1/GameServer/grandmaster",
                                "autoplayer: no level \"grandmaster\"; playing the standard level\n", false}),
    [](const ::testing::TestParamInfo<LevelCase>& info) { return std::string(info.param.name); });

// A log-out, kill or Ctrl+C: the computer opponent leaves the session, so
// the server hears of it at once, and ends with status 0.
class AutoplayerQuitSignal : public ::testing::TestWithParam<int> {};

TEST_P(AutoplayerQuitSignal, LeavesAndEndsNormally) {
    ServerOnLoopback side;
    ASSERT_NE(side.port, 0);
    QCoreApplication& app = side.app;
    NetLink& link = side.link;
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
    ASSERT_TRUE(side.StartBot(bot, "/127.0.0.1/GameServer"));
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
