// Two main windows on the real platform (Qt's event loop, UDP on
// 127.0.0.1) play a whole match: once joined directly, once paired by the
// lobby's UDP matchmaker and once by its HTTP dispatcher. Clicks come from
// the test's policy, the dialogs are answered by the test.
#include <QTcpServer>
#include <QTimer>
#include <QUdpSocket>
#include <QtTest>

#include "TableTestSupport.h"
#include "platform/qt/QtPlatform.h"
#include "tests/tools/lobby/LobbyTestSupport.h"
#include "tools/lobby/Lobby.h"

using namespace gin;
using namespace gin::test;

namespace {

struct RealSide {
    RealSide(qt::QtPlatform& platform, NetPorts ports, const QString& file, const QString& name, int mode,
             const QString& address)
        : link(platform.platform, ports),
          game(GameFlavor::Client, deck),
          settings(file),
          window({link, game, deck, platform.timers, platform.loop, settings}) {
        settings.SetAnim(0);
        TablePrompts& p = window.Prompts();
        p.cardPicture = SimplePicture;
        // Asked again after a network error; the player then chooses "Exit".
        p.startDialogs = [=, this](const StartPrefill&) -> std::optional<StartChoice> {
            if (starts++ > 0) return std::nullopt;
            return StartChoice{name, mode, address};
        };
        // A short match: the first hand with any points ends it (the full
        // length is played over the simulated network and against the
        // autoplayer; here every frame waits for the 100 ms delivery poll).
        p.chooseVariation = [](std::uint8_t& maxKnock, std::int32_t& playTo) {
            maxKnock = 10;
            playTo = 1;
        };
        p.askYesNo = [this](const QString& q) {
            questions.push_back(q);
            return false;
        };
        p.message = [this](const QString& text, MessageIcon) { messages.push_back(text); };
        QObject::connect(&window, &TableWindow::HandScored, [this] {
            scores.push_back({game.players[0].score, game.players[1].score});
        });
    }
    NetLink link;
    DeckTable deck;
    GameState game;
    ClientSettings settings;
    TableWindow window;
    std::vector<QString> questions;
    std::vector<QString> messages;
    std::vector<std::pair<int, int>> scores;
    int starts = 0;
};

}  // namespace

class TableLobbyTest : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void matchOverRealSockets_data() {
        QTest::addColumn<QString>("way");
        QTest::addColumn<bool>("redis");  // the lobby's waiting list in a Redis of the test's own
        QTest::newRow("direct") << "direct" << false;
        QTest::newRow("matchmaker") << "matchmaker" << false;
        QTest::newRow("dispatcher") << "dispatcher" << false;
        QTest::newRow("matchmaker, Redis") << "matchmaker" << true;
        QTest::newRow("dispatcher, Redis") << "dispatcher" << true;
    }
    void matchOverRealSockets() {
        QFETCH(QString, way);
        QFETCH(bool, redis);
        QTemporaryDir dir;
        test::RedisServer redisServer;
        lobby::Lobby service;
        lobby::Options options;
        options.httpPort = 0;
        options.udpPort = 0;
        if (redis) {
            QVERIFY(redisServer.Start());
            options.redisUrl = redisServer.Url();
        }
        std::string error;
        QVERIFY2(service.Start(options, error), error.c_str());

        qt::QtPlatform platform;
        NetPorts firstPorts{0, service.UdpPort()};
        NetPorts secondPorts{0, service.UdpPort()};
        int firstMode = MODE_LOOKUP;
        int secondMode = MODE_LOOKUP;
        QString address = way == "matchmaker" ? QString("127.0.0.1")
                                              : QString("http://127.0.0.1:%1/lobby").arg(service.HttpPort());
        if (way == "direct") {
            const quint16 port = FreePort();
            firstPorts.game = port;
            secondPorts.game = port;
            firstMode = MODE_SERVE;
            secondMode = MODE_JOIN;
            address = "127.0.0.1";
        }
        RealSide first(platform, firstPorts, dir.filePath("a.conf"), "Anna", firstMode, address);
        // The second starts once the first waits.
        QTRY_VERIFY_WITH_TIMEOUT(first.link.GetRole() == ROLE_SERVER, 5000);
        RealSide second(platform, secondPorts, dir.filePath("b.conf"), "Boris", secondMode, address);

        std::uint32_t chanceA = 1;
        std::uint32_t chanceB = 2;
        QTimer policy;
        connect(&policy, &QTimer::timeout, this, [&] {
            PlayOneAction(first.window, chanceA);
            PlayOneAction(second.window, chanceB);
        });
        policy.start(1);
        QTRY_VERIFY_WITH_TIMEOUT(!first.questions.empty() && !second.questions.empty(), 90000);
        policy.stop();

        QCOMPARE(second.link.GetRole(), ROLE_CLIENT);
        QCOMPARE(first.game.players[1].name, std::string("Boris"));
        QCOMPARE(second.game.players[1].name, std::string("Anna"));
        QCOMPARE(first.scores.size(), second.scores.size());
        for (std::size_t i = 0; i < first.scores.size(); ++i) {
            QCOMPARE(first.scores[i].first, second.scores[i].second);
            QCOMPARE(first.scores[i].second, second.scores[i].first);
        }
        QCOMPARE(first.questions[0].startsWith("Congratulations"), second.questions[0].startsWith("Sorry"));
    }

    // On the real platform the failure boxes say what failed: a lobby that
    // refuses the connection, and a game port another program holds.
    void failuresSayWhatFailed_data() {
        QTest::addColumn<QString>("way");
        QTest::newRow("no lobby") << "no lobby";
        QTest::newRow("port in use") << "port in use";
    }
    void failuresSayWhatFailed() {
        QFETCH(QString, way);
        QTemporaryDir dir;
        qt::QtPlatform platform;
        const quint16 port = FreePort();
        QUdpSocket holder;  // another program on the game port
        QString expected;
        std::unique_ptr<RealSide> side;
        if (way == "no lobby") {
            quint16 closed = 0;
            {
                QTcpServer probe;
                QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
                closed = probe.serverPort();
            }
            const QString lobby = QString("http://127.0.0.1:%1").arg(closed);
            side = std::make_unique<RealSide>(platform, NetPorts{port, FreePort()}, dir.filePath("a.conf"),
                                              "Anna", MODE_LOOKUP, lobby);
            expected = "Network error.\nThe lobby at " + lobby + " did not answer (connection refused).";
        } else {
            QVERIFY(holder.bind(QHostAddress::AnyIPv4, port));
            side = std::make_unique<RealSide>(platform, NetPorts{port, FreePort()}, dir.filePath("a.conf"),
                                              "Anna", MODE_SERVE, QString());
            expected = QString("Network error.\nUDP port %1 is already in use on this computer.").arg(port);
        }
        QTRY_VERIFY_WITH_TIMEOUT(!side->messages.empty(), 5000);
        QCOMPARE(side->messages, std::vector<QString>{expected});
        // Its OK leads back to the start dialogs.
        QTRY_COMPARE_WITH_TIMEOUT(side->starts, 2, 5000);
    }
};

QTEST_MAIN(TableLobbyTest)
#include "TableLobbyTest.moc"
