// End to end: the main window as game server on the real platform (Qt's
// event loop, UDP on 127.0.0.1) against the real autoplayer program, started
// the way F2 starts it, for a whole match. The test's policy clicks for the
// local player; the dialogs are answered by the test.
#include <QProcess>
#include <QTimer>
#include <QUdpSocket>
#include <QtTest>

#include "TableTestSupport.h"
#include "client/Statistics.h"
#include "platform/qt/QtPlatform.h"

using namespace gin;
using namespace gin::test;

class TableAutoplayerTest : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void wholeMatchAgainstTheAutoplayer() {
        QTemporaryDir dir;
        const quint16 port = FreePort();
        QVERIFY(port != 0);
        qt::QtPlatform platform;
        NetLink link(platform.platform, NetPorts{port, 8100});
        DeckTable deck;
        GameState game(GameFlavor::Client, deck);
        ClientSettings settings(dir.filePath("gin.conf"));
        settings.SetAnim(0);
        QuickStart quick;
        quick.name = "Anna";
        quick.computer = true;
        Statistics stats(dir.filePath("data"));
        TableWindow window({link, game, deck, platform.timers, platform.loop, settings}, quick);

        window.Recorder().SetStatistics(&stats);
        const QString autoplayer = window.ComputerOpponentPath();
        if (autoplayer.isEmpty()) QSKIP("autoplayer is not built beside the tests");

        QProcess bot;
        QStringList launchedArguments;
        std::vector<QString> questions;
        int hands = 0;
        TablePrompts& p = window.Prompts();
        p.cardPicture = SimplePicture;
        // The real start-up dialogs, which the quick start's name and mode skip.
        p.startDialogs = [&](const StartPrefill& given) {
            return RunStartDialogs(&window, settings, {}, given);
        };
        p.chooseVariation = [](std::uint8_t& maxKnock, std::int32_t& playTo) {
            maxKnock = 10;
            playTo = 100;
        };
        p.askYesNo = [&](const QString& q) {
            questions.push_back(q);
            return false;  // one match, then the window closes
        };
        p.startProgram = [&](const QString& program, const QStringList& arguments) {
            launchedArguments = arguments;
            // The opponent is told this computer's name; the test keeps the
            // traffic on 127.0.0.1 and gives it the port the server uses.
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert("GIN_GAME_PORT", QString::number(port));
            bot.setProcessEnvironment(env);
            bot.start(program, {"/127.0.0.1/GameServer"});
            return bot.waitForStarted(5000);
        };
        connect(&window, &TableWindow::HandScored, this, [&] { ++hands; });

        std::uint32_t chance = 7;
        QTimer policy;
        connect(&policy, &QTimer::timeout, this, [&] { PlayOneAction(window, chance); });
        policy.start(1);

        QTRY_VERIFY_WITH_TIMEOUT(!questions.empty(), 90000);
        policy.stop();

        QCOMPARE(launchedArguments.size(), 1);
        QVERIFY(launchedArguments[0].startsWith('/'));
        QVERIFY(launchedArguments[0].endsWith("/GameServer"));
        QVERIFY(window.ConnectStarted());
        QVERIFY(window.Connected());
        QVERIFY(!game.players[1].name.empty());
        QVERIFY(hands >= 1);
        QVERIFY(game.players[0].gamesWon + game.players[1].gamesWon == 1);
        // The match is in the statistics as one against the computer at its level.
        const StatisticsSummary summary = stats.Summary();
        QCOMPARE(summary.matches, 1);
        QCOMPARE(summary.hands, hands);
        QCOMPARE(summary.lastMatches.size(), 1);
        QCOMPARE(summary.lastMatches[0].opponentComputer, 1);
        QCOMPARE(summary.lastMatches[0].opponentLevel, QString("standard"));
        QCOMPARE(summary.matchesWon, int(game.players[0].gamesWon));
        QVERIFY(summary.opponents.size() == 1 && summary.opponents[0].computer);
        // The window closed on No and told the opponent, which ends.
        // The event loop keeps running while we wait: the quit frame may still
        // need its acknowledgement or a resend before it reaches the opponent.
        QTRY_VERIFY_WITH_TIMEOUT(bot.state() == QProcess::NotRunning, 20000);
        QCOMPARE(bot.exitCode(), 0);
    }
};

QTEST_MAIN(TableAutoplayerTest)
#include "TableAutoplayerTest.moc"
