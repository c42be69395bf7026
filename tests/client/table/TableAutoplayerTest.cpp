// End to end: the main window as game server on the real platform (Qt's
// event loop, UDP on 127.0.0.1) against the real autoplayer program, started
// the way F2 starts it, for a whole match. The test's policy clicks for the
// local player; the dialogs are answered by the test. Once more through a
// relay that is cut mid-match, as a home router that restarts: the window
// keeps the match and the autoplayer comes back to it.
#include <QNetworkDatagram>
#include <QProcess>
#include <QTimer>
#include <QUdpSocket>
#include <QtTest>

#include "TableTestSupport.h"
#include "client/Statistics.h"
#include "platform/qt/QtPlatform.h"

using namespace gin;
using namespace gin::test;

namespace {

// A UDP relay on 127.0.0.1 in front of the game server, as a home router:
// each address and port the autoplayer sends from gets an outside socket of
// its own, so that a socket made anew reaches the server from a new port.
// While cut, everything is dropped both ways (new sources are still noted).
class Relay : public QObject {
  public:
    explicit Relay(quint16 serverPort) : serverPort_(serverPort) {
        inside_.bind(QHostAddress::LocalHost, 0);
        connect(&inside_, &QUdpSocket::readyRead, this, [this] { FromInside(); });
    }
    quint16 Port() const { return inside_.localPort(); }
    int Sources() const { return static_cast<int>(outside_.size()); }
    bool cut = false;

  private:
    void FromInside() {
        while (inside_.hasPendingDatagrams()) {
            const QNetworkDatagram d = inside_.receiveDatagram();
            const quint16 from = static_cast<quint16>(d.senderPort());
            std::unique_ptr<QUdpSocket>& out = outside_[from];
            if (!out) {
                out = std::make_unique<QUdpSocket>();
                out->bind(QHostAddress::LocalHost, 0);
                QUdpSocket* socket = out.get();
                connect(socket, &QUdpSocket::readyRead, this, [this, socket, from] {
                    while (socket->hasPendingDatagrams()) {
                        const QNetworkDatagram back = socket->receiveDatagram();
                        if (!cut) inside_.writeDatagram(back.data(), QHostAddress::LocalHost, from);
                    }
                });
            }
            if (!cut) out->writeDatagram(d.data(), QHostAddress::LocalHost, serverPort_);
        }
    }

    quint16 serverPort_;
    QUdpSocket inside_;
    std::map<quint16, std::unique_ptr<QUdpSocket>> outside_;
};

}  // namespace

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
        const QString autoplayer = window.Session().ComputerOpponentPath();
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
        QVERIFY(window.Session().ConnectStarted());
        QVERIFY(window.Session().Connected());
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

    // The autoplayer's path is cut mid-match for longer than both sides'
    // attempts last (2 x 1 s; the window's keep-alive every second, the
    // autoplayer's every ten): the window waits, the autoplayer tries again
    // from a new socket, and once the path is back the match is played out
    // and recorded once.
    void theAutoplayerComesBackAfterACut() {
        QTemporaryDir dir;
        const quint16 port = FreePort();
        QVERIFY(port != 0);
        qt::QtPlatform platform;
        NetLink link(platform.platform, NetPorts{port, 8100});
        DeckTable deck;
        GameState game(GameFlavor::Client, deck);
        ClientSettings settings(dir.filePath("gin.conf"));
        settings.SetAnim(0);
        settings.SetIntRa(2);
        settings.SetIntRt(1000);
        settings.SetTimeOut(1000);
        QCOMPARE(settings.ResumeGrace(), 180000);  // the default: three minutes
        QuickStart quick;
        quick.name = "Anna";
        quick.computer = true;
        Statistics stats(dir.filePath("data"));
        TableWindow window(
            {link, game, deck, platform.timers, platform.loop, settings, nullptr, nullptr, &platform.clock},
            quick);
        window.Recorder().SetStatistics(&stats);
        const QString autoplayer = window.Session().ComputerOpponentPath();
        if (autoplayer.isEmpty()) QSKIP("autoplayer is not built beside the tests");
        Relay relay(port);

        QProcess bot;
        std::vector<QString> questions;
        std::vector<QString> messages;
        int hands = 0;
        int moves = 0;
        TablePrompts& p = window.Prompts();
        p.cardPicture = SimplePicture;
        p.startDialogs = [&](const StartPrefill&) {
            return std::optional(StartChoice{"Anna", MODE_SERVE, {}});
        };
        p.chooseVariation = [](std::uint8_t& maxKnock, std::int32_t& playTo) {
            maxKnock = 10;
            playTo = 100;
        };
        p.askYesNo = [&](const QString& q) {
            questions.push_back(q);
            return false;
        };
        p.message = [&](const QString& text, MessageIcon) { messages.push_back(text); };
        p.startProgram = [&](const QString& program, const QStringList&) {
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert("GIN_GAME_PORT", QString::number(relay.Port()));
            env.insert("GIN_ATTEMPT_LIMIT", "2");
            env.insert("GIN_RESEND_INTERVAL", "1000");
            bot.setProcessEnvironment(env);
            bot.start(program, {"/127.0.0.1/GameServer"});
            return bot.waitForStarted(5000);
        };
        connect(&window, &TableWindow::HandScored, this, [&] { ++hands; });
        std::uint32_t chance = 11;
        QTimer policy;
        connect(&policy, &QTimer::timeout, this, [&] {
            if (!window.ReturnWait().Waiting() && PlayOneAction(window, chance)) ++moves;
        });
        policy.start(1);

        QTRY_VERIFY_WITH_TIMEOUT(moves >= 4 && questions.empty(), 30000);
        QVERIFY(link.ResumeAgreed());
        const int sources = relay.Sources();
        relay.cut = true;
        QTRY_VERIFY_WITH_TIMEOUT(window.ReturnWait().Waiting(), 30000);
        QVERIFY(window.Status().PaneText(0).startsWith("Connection lost: waiting for " +
                                                       QString::fromStdString(game.players[1].name) +
                                                       " to come back ("));
        // The autoplayer found the lost link too and asks from a new socket.
        QTRY_VERIFY_WITH_TIMEOUT(relay.Sources() > sources, 30000);
        relay.cut = false;
        QTRY_VERIFY_WITH_TIMEOUT(!window.ReturnWait().Waiting(), 30000);
        QVERIFY(window.Status().Notice().isEmpty());

        QTRY_VERIFY_WITH_TIMEOUT(!questions.empty(), 120000);
        policy.stop();
        QVERIFY(messages.empty());
        QCOMPARE(game.players[0].gamesWon + game.players[1].gamesWon, 1);
        const StatisticsSummary summary = stats.Summary();
        QCOMPARE(summary.matches, 1);
        QCOMPARE(summary.hands, hands);
        QVERIFY(!summary.lastMatches[0].abandoned);
        window.close();
        QTRY_VERIFY_WITH_TIMEOUT(bot.state() == QProcess::NotRunning, 20000);
        QCOMPARE(bot.exitCode(), 0);
    }
};

QTEST_MAIN(TableAutoplayerTest)
#include "TableAutoplayerTest.moc"
