// The match recorder on its own: who the opponent of a record is, what an
// abandoned match is recorded with, and a store that cannot write is
// reported once.
#include <QTemporaryDir>
#include <QtTest>

#include "cards/DeckTable.h"
#include "cards/GameState.h"
#include "client/MatchRecorder.h"
#include "client/Statistics.h"
#include "client/dialogs/ClientSettings.h"
#include "platform/sim/SimWorld.h"

using namespace gin;

class MatchRecorderTest : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void abandonedMatchNamesItsOpponent_data() {
        QTest::addColumn<int>("started");  // the computer's level this side started; -1 none
        QTest::addColumn<bool>("asClient");
        QTest::addColumn<int>("computer");
        QTest::addColumn<QString>("level");
        QTest::newRow("server, nobody started") << -1 << false << -1 << QString();
        QTest::newRow("client: a person's server") << -1 << true << 0 << QString();
        QTest::newRow("standard computer") << LEVEL_STANDARD << false << 1 << QString("standard");
        QTest::newRow("expert computer") << LEVEL_EXPERT << false << 1 << QString("expert");
    }
    void abandonedMatchNamesItsOpponent() {
        QFETCH(int, started);
        QFETCH(bool, asClient);
        QFETCH(int, computer);
        QFETCH(QString, level);
        QTemporaryDir dir;
        sim::SimWorld world;
        Statistics stats(dir.path());
        MatchRecorder recorder(world);
        recorder.SetStatistics(&stats);
        if (started >= 0) recorder.ComputerStarted(started);
        DeckTable deck;
        GameState game(GameFlavor::Client, deck);
        game.players[1].name = "Boris";
        game.players[0].score = 31;
        game.players[1].score = 12;
        game.maxKnock = 0;
        game.playTo = 150;
        recorder.MatchAbandoned(game, asClient);
        const StatisticsSummary summary = stats.Summary();
        QCOMPARE(summary.abandoned, 1);
        QCOMPARE(summary.lastMatches.size(), 1);
        const MatchRecord& m = summary.lastMatches[0];
        QCOMPARE(m.opponent, QString("Boris"));
        QCOMPARE(m.opponentComputer, computer);
        QCOMPARE(m.opponentLevel, level);
        QCOMPARE(m.myScore, 31);
        QCOMPARE(m.opponentScore, 12);
        QCOMPARE(m.winner, 1);
        QCOMPARE(m.maxKnock, 0);
        QCOMPARE(m.playTo, 150);
        QVERIFY(!recorder.HasLastOutcome());
    }

    // A folder that takes no files: the failure report is the recorder's,
    // once, and a recorder let go of its store reports nothing more.
    void failureIsReportedOnce() {
        sim::SimWorld world;
        Statistics stats("/proc/self/no-such-folder");
        MatchRecorder recorder(world);
        QStringList reports;
        recorder.SetFailureReport([&reports](const QString& text) { reports << text; });
        recorder.SetStatistics(&stats);
        DeckTable deck;
        GameState game(GameFlavor::Client, deck);
        recorder.MatchAbandoned(game, true);
        recorder.MatchAbandoned(game, true);
        QCOMPARE(reports.size(), 1);
        recorder.SetStatistics(nullptr);
        QVERIFY(recorder.GetStatistics() == nullptr);
    }
};

QTEST_GUILESS_MAIN(MatchRecorderTest)
#include "MatchRecorderTest.moc"
