// The main window while a lost opponent is waited for, two windows on the
// simulated network in virtual time: the cable between them is cut mid-hand
// for longer than their attempts last. Both keep the match, the status bar
// counts the grace time down and moves are ignored; when the path heals the
// client comes back and the match goes on, both copies alike and one match
// in the statistics; giving up (the button, Escape, the grace time running
// out) ends it as a lost link always did.
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QtTest>

#include "TableTestSupport.h"
#include "WindowManager.h"
#include "client/Statistics.h"

using namespace gin;
using namespace gin::test;

namespace {

constexpr std::uint32_t kGraceMs = 180000;
const QString kLostText = QStringLiteral("Connection has lost.\nPlease run new session of the program.");

std::string HandOf(const GameState& g, int player) {
    std::string out;
    for (const HandSlot& s : g.players[player].slots)
        if (s.present == FLAG_YES) out += std::to_string(s.card) + " ";
    return out;
}

struct Scored {
    int local;
    int opponent;
    std::string hands[2];
};

// A server window and a client window that have met and dealt, with short
// attempts (2 x 2 s) and a keep-alive every 2 s, so that both find the lost
// link within seconds of a cut.
struct Table {
    explicit Table(std::uint64_t seed, std::uint32_t clientGrace = kGraceMs)
        : world(seed),
          serverStats(dir.filePath("server-data")),
          clientStats(dir.filePath("client-data")),
          server(world, "10.0.0.1", dir.filePath("server.conf")),
          client(world, "10.0.0.2", dir.filePath("client.conf")) {
        world.SetDefaultLink(sim::LinkParams{0.0, 0.0, 5, 5});
        for (Side* s : {&server, &client}) {
            s->settings.SetAnim(0);
            s->settings.SetIntRa(2);
            s->settings.SetIntRt(2000);
            s->settings.SetTimeOut(2000);
        }
        server.settings.SetResumeGrace(static_cast<int>(kGraceMs));
        client.settings.SetResumeGrace(static_cast<int>(clientGrace));
        server.window.Recorder().SetStatistics(&serverStats);
        client.window.Recorder().SetStatistics(&clientStats);
        server.start = StartChoice{"Anna", MODE_SERVE, {}};
        client.start = StartChoice{"Boris", MODE_JOIN, "10.0.0.1"};
        QObject::connect(&server.window, &TableWindow::HandScored, [this] { Note(server, serverScores); });
        QObject::connect(&client.window, &TableWindow::HandScored, [this] { Note(client, clientScores); });
        server.window.show();
        client.window.show();
    }
    static void Note(Side& side, std::vector<Scored>& into) {
        into.push_back({side.game.players[0].score,
                        side.game.players[1].score,
                        {HandOf(side.game, 0), HandOf(side.game, 1)}});
    }

    // Plays until `actions` moves were made and a hand is under way with
    // neither side in a movement.
    bool PlayInto(int actions) {
        int made = 0;
        const std::uint64_t limit = world.NowMs() + 600'000;
        while (world.NowMs() < limit) {
            const std::uint8_t phase = server.game.GetPhase();
            if (made >= actions && phase != PhaseIdle && phase != PhaseMoving &&
                !server.window.Session().Flow().Busy() && !client.window.Session().Flow().Busy())
                return true;
            bool acted = PlayOneAction(server.window, chanceA);
            acted = PlayOneAction(client.window, chanceB) || acted;
            made += acted;
            world.RunFor(acted ? 1 : 20);
        }
        return false;
    }
    // Plays to the end of the match (both asked about the next one).
    bool PlayOut() {
        const std::uint64_t limit = world.NowMs() + 3'000'000;
        while (world.NowMs() < limit) {
            if (!server.questions.empty() && !client.questions.empty()) return true;
            bool acted = PlayOneAction(server.window, chanceA);
            acted = PlayOneAction(client.window, chanceB) || acted;
            world.RunFor(acted ? 1 : 20);
        }
        return false;
    }
    void Cut(bool cut) {
        const sim::LinkParams params{cut ? 1.0 : 0.0, 0.0, 5, 5};
        world.SetLink("10.0.0.1", "10.0.0.2", params);
        world.SetLink("10.0.0.2", "10.0.0.1", params);
    }

    QTemporaryDir dir;
    sim::SimWorld world;
    Statistics serverStats;
    Statistics clientStats;
    Side server;
    Side client;
    std::uint32_t chanceA = 21;
    std::uint32_t chanceB = 77;
    std::vector<Scored> serverScores;
    std::vector<Scored> clientScores;
};

// The whole screen, when the test runs on an X server (xvfb with a window
// manager), beside the window's own picture.
void Screenshot(TableWindow& w, const QString& name) {
    w.grab().save(ScreenshotDir() + "/" + name + ".png");
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return;
    const QString import = QStandardPaths::findExecutable(QStringLiteral("import"));
    if (import.isEmpty()) return;
    QCoreApplication::processEvents();
    QProcess::execute(import, {"-window", "root", ScreenshotDir() + "/" + name + "-screen.png"});
}

}  // namespace

class TableResumeTest : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void initTestCase() {
        // Where the window's pictures go; a window manager when the test
        // runs on an X server (xvfb) and one is installed.
        if (QGuiApplication::platformName() == QLatin1String("xcb")) {
            const QString openbox = QStandardPaths::findExecutable(QStringLiteral("openbox"));
            if (!openbox.isEmpty()) {
                wm_.start(openbox, {});
                wm_.waitForStarted(5000);
                // The pictures are taken with or without it; without xprop
                // there is no telling when it is ready.
                if (!QStandardPaths::findExecutable(QStringLiteral("xprop")).isEmpty())
                    WaitForWindowManager(wm_, 10000);
            }
        }
    }
    void cleanupTestCase() {
        if (wm_.state() != QProcess::NotRunning) {
            wm_.terminate();
            wm_.waitForFinished(5000);
        }
    }

    // The time left in minutes and seconds, whole seconds rounded up: the
    // last second shows 0:01 until the wait ends.
    void countdownText_data() {
        QTest::addColumn<quint64>("ms");
        QTest::addColumn<QString>("shown");
        QTest::newRow("three minutes") << quint64(180000) << "3:00";
        QTest::newRow("into a second") << quint64(160500) << "2:41";
        QTest::newRow("a whole second") << quint64(160000) << "2:40";
        QTest::newRow("the last") << quint64(1) << "0:01";
        QTest::newRow("over") << quint64(0) << "0:00";
        QTest::newRow("ten minutes") << quint64(600000) << "10:00";
    }
    void countdownText() {
        QFETCH(quint64, ms);
        QFETCH(QString, shown);
        QCOMPARE(ReturnCountdownText("Anna", ms),
                 "Connection lost: waiting for Anna to come back (" + shown + ")");
    }
    // A name too long for the pane is cut with an ellipsis, so that the
    // time left stays in view; a short one is shown whole.
    void longNameKeepsTheTimeInView_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("whole");
        QTest::newRow("short") << "Anna" << true;
        QTest::newRow("wide letters") << QString(30, QChar('W')) << false;
    }
    void longNameKeepsTheTimeInView() {
        QFETCH(QString, name);
        QFETCH(bool, whole);
        Table t(3);
        t.client.start = StartChoice{name, MODE_JOIN, "10.0.0.1"};
        QVERIFY(t.PlayInto(3));
        t.Cut(true);
        QVERIFY(t.world.RunUntil([&] { return t.server.window.ReturnWait().Waiting(); }, 60000));
        const QString text = t.server.window.Status().PaneText(0);
        QVERIFY2(text.endsWith(" to come back (3:00)"), qPrintable(text));
        QCOMPARE(text.contains(name), whole);
        QVERIFY2(t.server.window.Status().Fits(0, text), qPrintable(text));
    }

    // Cut mid-hand and healed: the countdown on both sides, moves ignored,
    // then the client is back and the match is played out alike on both
    // sides, one match in each side's statistics file.
    void bothWaitAndTheMatchGoesOn() {
        Table t(3);
        QVERIFY(t.PlayInto(5));
        const std::string before[2] = {HandOf(t.server.game, 0), HandOf(t.client.game, 0)};
        const std::uint8_t phase = t.server.game.GetPhase();
        t.Cut(true);

        // The first to find the link lost shows the whole grace time.
        QVERIFY(t.world.RunUntil(
            [&] { return t.server.window.ReturnWait().Waiting() || t.client.window.ReturnWait().Waiting(); },
            60000));
        Side& first = t.server.window.ReturnWait().Waiting() ? t.server : t.client;
        const QString firstOther = &first == &t.server ? "Boris" : "Anna";
        QCOMPARE(first.window.Status().PaneText(0),
                 "Connection lost: waiting for " + firstOther + " to come back (3:00)");
        QVERIFY(t.world.RunUntil(
            [&] { return t.server.window.ReturnWait().Waiting() && t.client.window.ReturnWait().Waiting(); },
            60000));

        // Counting down each second, to the second NetLink ends the wait at.
        const std::uint64_t deadline = t.server.link.SuspendDeadlineMs();
        QVERIFY(deadline > t.world.NowMs() + 161000);
        t.world.RunFor(deadline - 161000 + 500 - t.world.NowMs());
        QCOMPARE(t.server.window.Status().PaneText(0),
                 QString("Connection lost: waiting for Boris to come back (2:41)"));
        t.world.RunFor(1000);
        QCOMPARE(t.server.window.Status().PaneText(0),
                 QString("Connection lost: waiting for Boris to come back (2:40)"));
        QVERIFY(t.client.window.Status().PaneText(0).startsWith(
            "Connection lost: waiting for Anna to come back (2:"));
        QVERIFY(t.server.window.ReturnWait().GiveUpButton()->isVisible());
        QVERIFY(t.client.window.ReturnWait().GiveUpButton()->isVisible());
        QVERIFY(!t.server.window.ReturnWait().GiveUpButton()->accessibleDescription().isEmpty());
        Screenshot(t.server.window, "waiting-for-return");

        // Nothing the players do is played meanwhile.
        for (int i = 0; i < 6; ++i) {
            PlayOneAction(t.server.window, t.chanceA);
            PlayOneAction(t.client.window, t.chanceB);
            t.server.window.RunCommand(CMD_PASS);
            t.client.window.RunCommand(CMD_PASS);
            t.world.RunFor(10);
        }
        QCOMPARE(t.server.game.GetPhase(), phase);
        QCOMPARE(HandOf(t.server.game, 0), before[0]);
        QCOMPARE(HandOf(t.client.game, 0), before[1]);

        t.Cut(false);
        QVERIFY(t.world.RunUntil(
            [&] {
                return !t.server.window.ReturnWait().Waiting() && !t.client.window.ReturnWait().Waiting();
            },
            30000));
        QVERIFY(!t.server.window.Status().PaneText(0).startsWith("Connection lost"));
        QVERIFY(!t.client.window.Status().PaneText(0).startsWith("Connection lost"));
        QVERIFY(t.server.window.Status().Notice().isEmpty());
        QVERIFY(!t.server.window.ReturnWait().GiveUpButton()->isVisible());
        QVERIFY(!t.client.window.ReturnWait().GiveUpButton()->isVisible());
        Screenshot(t.server.window, "back-from-waiting");
        // The client asked for the server's copy and found it its own.
        QVERIFY(t.world.RunUntil([&] { return t.client.window.Session().Flow().StateChecks().agreed > 0; },
                                 30000));
        QCOMPARE(t.client.window.Session().Flow().StateChecks().differed, std::uint64_t(0));

        QVERIFY(t.PlayOut());
        // No box but, at the end, the other's No to another match.
        for (Side* s : {&t.server, &t.client})
            QVERIFY(s->messages.empty() ||
                    s->messages == std::vector<QString>{"Your opponent has quitted the game."});
        QVERIFY(!t.serverScores.empty());
        QCOMPARE(t.serverScores.size(), t.clientScores.size());
        for (std::size_t i = 0; i < t.serverScores.size(); ++i) {
            QCOMPARE(t.serverScores[i].local, t.clientScores[i].opponent);
            QCOMPARE(t.serverScores[i].opponent, t.clientScores[i].local);
            QCOMPARE(t.serverScores[i].hands[0], t.clientScores[i].hands[1]);
            QCOMPARE(t.serverScores[i].hands[1], t.clientScores[i].hands[0]);
        }
        QCOMPARE(t.server.questions[0].startsWith("Congratulations"),
                 t.client.questions[0].startsWith("Sorry"));
        // One match each, as played, never one abandoned at the cut.
        for (auto [stats, scores] :
             {std::pair{&t.serverStats, &t.serverScores}, std::pair{&t.clientStats, &t.clientScores}}) {
            stats->Flush();
            const StatisticsSummary summary = stats->Summary();
            QCOMPARE(summary.matches, 1);
            QCOMPARE(summary.hands, int(scores->size()));
            QCOMPARE(summary.lastMatches.size(), 1);
            QVERIFY(!summary.lastMatches[0].abandoned);
            QCOMPARE(summary.lastMatches[0].hands, int(scores->size()));
        }
    }

    // Each way the wait ends without the opponent: as a lost link without
    // the ability always ended, the lost-link box only, and no record of a
    // match. An opponent that cannot come back is never waited for.
    void theWaitEndsWithoutTheOpponent_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("Stop waiting") << "button";
        QTest::newRow("Escape") << "escape";
        QTest::newRow("grace time over") << "deadline";
        QTest::newRow("opponent cannot come back") << "unable";
    }
    void theWaitEndsWithoutTheOpponent() {
        QFETCH(QString, how);
        Table t(5, how == "unable" ? 0 : kGraceMs);
        QVERIFY(t.PlayInto(3));
        t.Cut(true);
        if (how == "unable") {
            QVERIFY(t.world.RunUntil([&] { return !t.server.messages.empty(); }, 60000));
            QVERIFY(!t.server.link.ResumeAgreed());
        } else {
            QVERIFY(t.world.RunUntil([&] { return t.server.window.ReturnWait().Waiting(); }, 60000));
            const std::uint64_t deadline = t.server.link.SuspendDeadlineMs();
            QVERIFY(t.server.messages.empty());
            if (how == "button") {
                t.server.window.ReturnWait().GiveUpButton()->click();
            } else if (how == "escape") {
                QTest::keyClick(t.server.window.View(), Qt::Key_Escape);
            } else {
                t.world.RunFor(deadline - 1000 - t.world.NowMs());
                QCOMPARE(t.server.window.Status().PaneText(0),
                         QString("Connection lost: waiting for Boris to come back (0:01)"));
                QVERIFY(t.server.messages.empty());
                QVERIFY(t.world.RunUntil([&] { return !t.server.messages.empty(); }, 2000));
                QCOMPARE(t.world.NowMs(), deadline);
            }
        }
        t.world.RunFor(100);
        QCOMPARE(t.server.messages, std::vector<QString>{kLostText});
        QVERIFY(t.server.window.Session().OpponentLeft());
        QVERIFY(!t.server.window.ReturnWait().Waiting());
        QVERIFY(!t.server.window.ReturnWait().GiveUpButton()->isVisible());
        QVERIFY(!t.server.window.Status().Notice().startsWith("Connection lost"));
        t.serverStats.Flush();
        QCOMPARE(t.serverStats.Summary().matches, 0);
    }

  private:
    QProcess wm_;
};

QTEST_MAIN(TableResumeTest)
#include "TableResumeTest.moc"
