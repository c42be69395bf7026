// Whole matches between two main windows in one process, their NetLinks
// joined by the simulated network: each side's clicks come from a simple
// policy, the dialogs are answered by the test. After every hand both copies
// of the game must agree on the scores; at the end both on who won.
#include <QSignalSpy>
#include <QtTest>

#include "TableTestSupport.h"
#include "autoplayer/BotWindow.h"
#include "client/Statistics.h"

using namespace gin;
using namespace gin::test;

namespace {

struct Scores {
    int local;
    int opponent;
    std::string hands[2];  // each player's cards, in slot order
};

std::string HandOf(const GameState& g, int player) {
    std::string out;
    for (const HandSlot& s : g.players[player].slots)
        if (s.present == FLAG_YES) out += std::to_string(s.card) + " ";
    return out;
}

}  // namespace

class TableMatchTest : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void twoWindowsPlayWholeMatches_data() {
        QTest::addColumn<quint64>("seed");
        QTest::addColumn<int>("maxKnock");
        QTest::addColumn<int>("playTo");
        QTest::addColumn<double>("loss");
        QTest::newRow("standard to 100") << quint64(1) << 10 << 100 << 0.0;
        QTest::newRow("simple to 100") << quint64(2) << 0 << 100 << 0.0;
        QTest::newRow("standard to 150, lossy network") << quint64(3) << 10 << 150 << 0.2;
    }
    void twoWindowsPlayWholeMatches() {
        QFETCH(quint64, seed);
        QFETCH(int, maxKnock);
        QFETCH(int, playTo);
        QFETCH(double, loss);
        QTemporaryDir dir;
        sim::SimWorld world(seed);
        world.SetDefaultLink(sim::LinkParams{loss, 0.0, 5, 10});
        // The server keeps statistics; the client's folder takes no files,
        // which it is told once, and plays on.
        Statistics serverStats(dir.filePath("server-data"));
        Statistics clientStats("/proc/self/no-such-folder");
        Side server(world, "10.0.0.1", dir.filePath("server.conf"));
        Side client(world, "10.0.0.2", dir.filePath("client.conf"));
        server.window.Recorder().SetStatistics(&serverStats);
        client.window.Recorder().SetStatistics(&clientStats);
        // A lossy network needs its repetitions sooner than ten seconds.
        server.settings.SetIntRt(1000);
        client.settings.SetIntRt(1000);
        server.settings.SetIntRa(50);
        client.settings.SetIntRa(50);
        server.settings.SetAnim(0);
        client.settings.SetAnim(0);
        server.start = StartChoice{"Anna", MODE_SERVE, {}};
        client.start = StartChoice{"Boris", MODE_JOIN, "10.0.0.1"};
        server.variationMaxKnock = static_cast<std::uint8_t>(maxKnock);
        server.variationPlayTo = playTo;
        // Two matches: both say Yes after the first, the client No after the second.
        int serverMatches = 0;
        int clientMatches = 0;
        server.newMatchAnswer = [&] { return ++serverMatches < 3; };
        client.newMatchAnswer = [&] { return ++clientMatches < 2; };

        std::vector<Scores> serverScores;
        std::vector<Scores> clientScores;
        connect(&server.window, &TableWindow::HandScored, this, [&] {
            serverScores.push_back({server.game.players[0].score,
                                    server.game.players[1].score,
                                    {HandOf(server.game, 0), HandOf(server.game, 1)}});
        });
        connect(&client.window, &TableWindow::HandScored, this, [&] {
            clientScores.push_back({client.game.players[0].score,
                                    client.game.players[1].score,
                                    {HandOf(client.game, 0), HandOf(client.game, 1)}});
        });

        std::uint32_t chanceA = 17 + static_cast<std::uint32_t>(seed);
        std::uint32_t chanceB = 91 + static_cast<std::uint32_t>(seed);
        const std::uint64_t limit = 3'000'000;  // virtual ms
        int actions = 0;
        while (world.NowMs() < limit) {
            if (client.questions.size() >= 2 && server.messages.size() >= 1) break;
            // Both players rearrange their hands now and then, which the
            // other side learns only from the snapshot of the next discard.
            const PassPresser pass = [](TableWindow& t) { t.RunCommand(CMD_PASS); };
            bool acted = PlayOneAction(server.window, chanceA, Click, pass, true);
            acted = PlayOneAction(client.window, chanceB, Click, pass, true) || acted;
            actions += acted;
            world.RunFor(acted ? 1 : 20);
        }
        QVERIFY2(world.NowMs() < limit, "the match did not end");
        QVERIFY(actions > 20);

        // Names crossed over.
        QCOMPARE(server.game.players[1].name, std::string("Boris"));
        QCOMPARE(client.game.players[1].name, std::string("Anna"));
        QCOMPARE(server.window.windowTitle(), QString("Anna - Crestwell"));
        QCOMPARE(client.window.windowTitle(), QString("Boris - Crestwell"));

        // The same scores after every hand, seen from each side.
        QCOMPARE(serverScores.size(), clientScores.size());
        QVERIFY(serverScores.size() >= 2);
        for (std::size_t i = 0; i < serverScores.size(); ++i) {
            QCOMPARE(serverScores[i].local, clientScores[i].opponent);
            QCOMPARE(serverScores[i].opponent, clientScores[i].local);
            // The hands as scored, each in its owner's own order.
            QCOMPARE(serverScores[i].hands[0], clientScores[i].hands[1]);
            QCOMPARE(serverScores[i].hands[1], clientScores[i].hands[0]);
        }
        QCOMPARE(server.scoreDialogs, int(serverScores.size()));
        // Two matches were played, each side asked twice; the server's second
        // Yes opened the variations for a third match that never came.
        QCOMPARE(server.variationDialogs, 3);
        QCOMPARE(server.questions.size(), std::size_t(2));
        QCOMPARE(client.questions.size(), std::size_t(2));
        // The winner of each match on one side is the loser on the other.
        for (int i = 0; i < 2; ++i)
            QCOMPARE(server.questions[i].startsWith("Congratulations"),
                     client.questions[i].startsWith("Sorry"));
        // The client's No closes it, which tells the server.
        QCOMPARE(server.messages.back(), QString("Your opponent has quitted the game."));
        QVERIFY(server.window.Session().OpponentLeft());
        // Every frame was released exactly once: nothing is left waiting.
        QCOMPARE(server.link.DeliveryQueueSize(), std::size_t(0));
        // Every hand and both matches are in the server's statistics, as its
        // own copy of the game saw them.
        const StatisticsSummary stats = serverStats.Summary();
        QCOMPARE(stats.hands, int(serverScores.size()));
        QCOMPARE(stats.matches, 2);
        QCOMPARE(stats.matchesWon,
                 int(std::count_if(server.questions.begin(), server.questions.end(),
                                   [](const QString& q) { return q.startsWith("Congratulations"); })));
        QCOMPARE(stats.opponents.size(), 1);
        QCOMPARE(stats.opponents[0].name, QString("Boris"));
        QCOMPARE(stats.opponents[0].hands, stats.hands);
        QVERIFY(!server.window.Recorder().LastOutcomeText().isEmpty());
        const int statisticsMessages =
            int(std::count_if(client.messages.begin(), client.messages.end(),
                              [](const QString& m) { return m.contains("statistics"); }));
        QCOMPARE(statisticsMessages, 1);
        QVERIFY(clientStats.Failed());
        // Each side played its start sound.
        QVERIFY(std::count(client.sounds.begin(), client.sounds.end(), QString("start.wav")) == 1);
        QVERIFY(std::count(server.sounds.begin(), server.sounds.end(), QString("start.wav")) == 1);
    }

    // The window as game server against the computer opponent's own
    // message handling, both on the simulated network.
    void windowAgainstTheBotInSimulation() {
        QTemporaryDir dir;
        sim::SimWorld world(5);
        Statistics stats(dir.filePath("data"));
        Side server(world, "10.0.0.1", dir.filePath("server.conf"));
        server.window.Recorder().SetStatistics(&stats);
        server.settings.SetAnim(0);
        server.start = StartChoice{"Anna", MODE_SERVE, {}};
        server.newMatchAnswer = [] { return false; };

        sim::SimEndpoint botHost(world, "10.0.0.9");
        NetLink botLink(botHost.platform, NetPorts{8000, 8100});
        botLink.SetAttemptLimit(kBotAttemptLimit);
        botLink.SetResendInterval(kBotResendIntervalMs);
        DeckTable botDeck;
        BotGameState botState(botDeck);
        bool botEnded = false;
        BotWindow bot(botLink, world, world, botState, [&](BotEnd) { botEnded = true; });
        world.RunFor(150);  // the server's start-up
        bot.SetServer("10.0.0.1", "GameServer");
        bot.Create();

        int hands = 0;
        connect(&server.window, &TableWindow::HandScored, this, [&] { ++hands; });
        std::uint32_t chance = 3;
        while (world.NowMs() < 3'000'000 && server.questions.empty()) {
            const bool acted = PlayOneAction(server.window, chance);
            world.RunFor(acted ? 1 : 20);
        }
        QCOMPARE(server.questions.size(), std::size_t(1));
        QVERIFY(hands >= 1);
        QVERIFY(!server.game.players[1].name.empty());
        // The match's record: its final scores, its hands, its opponent.
        const StatisticsSummary summary = stats.Summary();
        QCOMPARE(summary.matches, 1);
        QCOMPARE(summary.hands, hands);
        QCOMPARE(summary.lastMatches.size(), 1);
        const MatchRecord& match = summary.lastMatches[0];
        QCOMPARE(match.hands, hands);
        QCOMPARE(match.opponent, QString::fromStdString(server.game.players[1].name));
        QCOMPARE(match.winner, server.questions[0].startsWith("Congratulations") ? 0 : 1);
        QVERIFY(std::max(match.myScore, match.opponentScore) >= 100);
        QCOMPARE(server.window.Recorder().LastOutcome().matchWinner, match.winner);
        server.window.close();  // the answer was No
        world.RunFor(1000);
        QVERIFY(botEnded);
    }
    // The computer opponent vanishes while the window waits for its move,
    // with gin's defaults (autocheck off, 5 x 10 s): a minute after the last
    // word from it the window asks with a keep-alive, shows the waiting
    // status after two unanswered repetitions, and reports the lost link,
    // with its own box only, not also the one for a received quit.
    void vanishedOpponentIsFoundWithoutAutocheck() {
        QTemporaryDir dir;
        sim::SimWorld world(5);
        Side server(world, "10.0.0.1", dir.filePath("server.conf"));
        server.settings.SetAnim(0);
        server.start = StartChoice{"Anna", MODE_SERVE, {}};
        sim::SimEndpoint botHost(world, "10.0.0.9");
        auto botLink = std::make_unique<NetLink>(botHost.platform, NetPorts{8000, 8100});
        botLink->SetAttemptLimit(kBotAttemptLimit);
        botLink->SetResendInterval(kBotResendIntervalMs);
        DeckTable botDeck;
        BotGameState botState(botDeck);
        auto bot = std::make_unique<BotWindow>(*botLink, world, world, botState, [](BotEnd) {});
        world.RunFor(150);
        bot->SetServer("10.0.0.1", "GameServer");
        bot->Create();
        QCOMPARE(server.window.Options().autocheck, 0);

        // Play until the window's move has been acknowledged and it waits
        // for the computer's answer; then the computer's program ends.
        std::uint32_t chance = 4;
        bool waiting = false;
        while (world.NowMs() < 600'000 && !waiting) {
            const bool acted = PlayOneAction(server.window, chance);
            world.RunFor(acted ? 1 : 0);
            for (int i = 0; i < 20 && !waiting; ++i) {
                world.RunFor(1);
                waiting = server.window.Session().Flow().OpponentToMove() &&
                          server.link.SendQueueSize(1) == 0 && !server.window.Session().Flow().Busy() &&
                          server.game.players[0].slots[10].present != FLAG_YES;
            }
        }
        QVERIFY(waiting);
        bot.reset();
        botLink.reset();
        const QString name = QString::fromStdString(server.game.players[1].name);
        const QString playText = name + "'s play";
        const std::uint64_t heard = server.link.LastHeardMs(1);
        QVERIFY(world.RunUntil([&] { return server.link.SendQueueSize(1) > 0; }, 600'000));
        QCOMPARE(world.NowMs() - heard, std::uint64_t(kSilenceProbeMs));
        QCOMPARE(server.window.Status().PaneText(0), playText);
        const std::uint64_t probed = world.NowMs();
        QVERIFY(world.RunUntil([&] { return server.window.Status().PaneText(0) != playText; }, 600'000));
        QCOMPARE(world.NowMs() - probed, std::uint64_t(20000));
        QCOMPARE(server.window.Status().PaneText(0), "Waiting for " + name + "'s answer...");
        QVERIFY(server.messages.empty());
        QVERIFY(world.RunUntil([&] { return !server.messages.empty(); }, 600'000));
        QCOMPARE(world.NowMs() - probed, std::uint64_t(50000));
        world.RunFor(1000);
        QCOMPARE(server.messages,
                 std::vector<QString>{"Connection has lost.\nPlease run new session of the program."});
        QVERIFY(server.window.Session().OpponentLeft());
    }

    // The window's own move goes unanswered: after the second repetition the
    // status bar says so; when the path heals and the answer comes, the
    // status goes back to what the game shows, and the match goes on.
    void waitingStatusComesAndGoes() {
        QTemporaryDir dir;
        sim::SimWorld world(7);
        Side server(world, "10.0.0.1", dir.filePath("server.conf"));
        server.settings.SetAnim(0);
        server.start = StartChoice{"Anna", MODE_SERVE, {}};
        sim::SimEndpoint botHost(world, "10.0.0.9");
        NetLink botLink(botHost.platform, NetPorts{8000, 8100});
        botLink.SetAttemptLimit(kBotAttemptLimit);
        botLink.SetResendInterval(kBotResendIntervalMs);
        DeckTable botDeck;
        BotGameState botState(botDeck);
        BotWindow bot(botLink, world, world, botState, [](BotEnd) {});
        world.RunFor(150);
        bot.SetServer("10.0.0.1", "GameServer");
        bot.Create();

        // Up to the window's discard: the path is cut just before it.
        std::uint32_t chance = 6;
        while (world.NowMs() < 600'000 && server.game.GetPhase() != PhaseDiscard) {
            const bool acted = PlayOneAction(server.window, chance);
            world.RunFor(acted ? 1 : 20);
        }
        QCOMPARE(server.game.GetPhase(), std::uint8_t(PhaseDiscard));
        world.RunFor(200);  // the take's acknowledgement
        QCOMPARE(server.link.SendQueueSize(1), std::size_t(0));
        sim::LinkParams dead;
        dead.loss = 1.0;
        world.SetLink("10.0.0.1", "10.0.0.9", dead);
        world.SetLink("10.0.0.9", "10.0.0.1", dead);
        // The next move's frame: when it left is watched every millisecond,
        // also while the move's own pauses run the clock on.
        const std::uint32_t sentBefore = server.link.NextSend(1);
        std::uint64_t sent = 0;
        const TimerId watch = world.Start(1, true, [&](TimerId) {
            if (sent == 0 && server.link.NextSend(1) != sentBefore) sent = world.NowMs() - 1;
        });
        while (server.link.NextSend(1) == sentBefore) {
            QVERIFY(PlayOneAction(server.window, chance));
            world.RunFor(1);
        }
        world.Kill(watch);
        QVERIFY(sent != 0);
        const QString name = QString::fromStdString(server.game.players[1].name);
        const QString waitingText = "Waiting for " + name + "'s answer...";
        QVERIFY(world.RunUntil([&] { return server.window.Status().PaneText(0) == waitingText; }, 60'000));
        QVERIFY(world.NowMs() - sent >= 20000 && world.NowMs() - sent <= 20001);
        // It stays while the opponent is silent.
        world.RunFor(3000);
        QCOMPARE(server.window.Status().PaneText(0), waitingText);
        server.window.show();
        QVERIFY(server.window.grab().save(ScreenshotDir() + "/waiting-for-answer.png"));
        world.SetLink("10.0.0.1", "10.0.0.9", sim::LinkParams{});
        world.SetLink("10.0.0.9", "10.0.0.1", sim::LinkParams{});
        QVERIFY(world.RunUntil([&] { return server.window.Status().PaneText(0) != waitingText; }, 60'000));
        QVERIFY(server.window.Status().Notice().isEmpty());
        QVERIFY(!server.window.Status().PaneText(0).contains("Waiting"));
        // The computer answers and the game goes on: the stock shrinks, in
        // this hand or, where the move before the cut ended it, in the next.
        const std::size_t stock = server.game.stock.size();
        while (world.NowMs() < 3'000'000 && server.game.stock.size() >= stock) {
            const bool acted = PlayOneAction(server.window, chance);
            world.RunFor(acted ? 1 : 20);
        }
        QVERIFY(server.game.stock.size() < stock || server.game.discardPile.size() > 1);
        QVERIFY(server.messages.empty());
        QCOMPARE(server.window.Session().Flow().RefusedCount() + bot.Player().Flow().RefusedCount(), 0u);
    }

    // A chat line crosses over whole, with its sound, and opens the chat
    // window on the other side with that side's own name for its next line.
    void chatLineCrossesOver() {
        QTemporaryDir dir;
        sim::SimWorld world(9);
        Side server(world, "10.0.0.1", dir.filePath("server.conf"));
        Side client(world, "10.0.0.2", dir.filePath("client.conf"));
        server.start = StartChoice{"Anna", MODE_SERVE, {}};
        client.start = StartChoice{"Boris", MODE_JOIN, "10.0.0.1"};
        std::vector<QString> received;
        QString chatOpenedFor;
        server.window.Prompts().appendChat = [&](const QString& text) { received.push_back(text); };
        server.window.Prompts().showChat = [&](const QString& name) { chatOpenedFor = name; };
        QVERIFY(world.RunUntil(
            [&] { return server.window.Session().Connected() && client.window.Session().Connected(); },
            10000));
        // The longest line: a 15-character name and 320 typed characters.
        const QString line = QString("B").repeated(15) + ": \r\n" + QString("x").repeated(320) + "\r\n";
        QVERIFY(client.link.SendChat(line.toStdString()));
        QVERIFY(world.RunUntil([&] { return !received.empty(); }, 10000));
        QCOMPARE(received.front(), line);
        QCOMPARE(chatOpenedFor, QString("Anna"));
        QVERIFY(std::count(server.sounds.begin(), server.sounds.end(), QString("message.wav")) == 1);
    }
    // The online autocheck: a keep-alive every interval once connected, each
    // released on the other side like any frame, so that the next game
    // message is not held up.
    void keepAlivesFlowAndAreReleased() {
        QTemporaryDir dir;
        sim::SimWorld world(4);
        Side server(world, "10.0.0.1", dir.filePath("server.conf"));
        Side client(world, "10.0.0.2", dir.filePath("client.conf"));
        server.settings.SetAnim(0);
        client.settings.SetAnim(0);
        server.start = StartChoice{"Anna", MODE_SERVE, {}};
        client.start = StartChoice{"Boris", MODE_JOIN, "10.0.0.1"};
        QVERIFY(world.RunUntil(
            [&] { return server.window.Session().Connected() && client.window.Session().Connected(); },
            10000));
        world.RunFor(5000);  // the first deal
        const std::uint32_t before = server.link.ExpectedReceive(1);
        client.window.RunCommand(CMD_AUTOCHECK_15);
        world.RunFor(46000);
        QCOMPARE(server.link.ExpectedReceive(1), before + 3);
        QCOMPARE(server.link.DeliveryQueueSize(), std::size_t(0));
        // The game goes on: the first player's move reaches the other copy.
        std::uint32_t chance = 2;
        TableWindow& first = server.game.GetPhase() == PhaseUpcardFirst ? server.window : client.window;
        QVERIFY(PlayOneAction(first, chance));
        world.RunFor(2000);
        QVERIFY(first.Game().GetPhase() != PhaseUpcardFirst);
        QCOMPARE(server.game.stock.size(), client.game.stock.size());
        QCOMPARE(server.game.discardPile.size(), client.game.discardPile.size());
        QCOMPARE(server.game.players[1].slots[10].present, client.game.players[0].slots[10].present);
        QCOMPARE(server.game.players[0].slots[10].present, client.game.players[1].slots[10].present);
        client.window.RunCommand(CMD_AUTOCHECK_NONE);
        const std::uint32_t after = server.link.ExpectedReceive(1);
        world.RunFor(46000);
        QCOMPARE(server.link.ExpectedReceive(1), after);
    }

    // The player who plays first passes: the other side is offered the
    // upcard with its Pass button; its pass again leaves the first player
    // the stock only.
    void opponentsPassOffersTheUpcardWithThePassButton() {
        QTemporaryDir dir;
        sim::SimWorld world(12);
        Side server(world, "10.0.0.1", dir.filePath("server.conf"));
        Side client(world, "10.0.0.2", dir.filePath("client.conf"));
        server.settings.SetAnim(0);
        client.settings.SetAnim(0);
        Connect(world, server, client);
        QCOMPARE(server.game.GetPhase(), std::uint8_t(PhaseUpcardFirst));  // the server's player starts
        QVERIFY(server.window.PassVisible());
        QVERIFY(!client.window.PassVisible());
        server.window.RunCommand(CMD_PASS);
        QVERIFY(!server.window.PassVisible());
        QVERIFY(world.RunUntil([&] { return client.game.GetPhase() == PhaseUpcardSecond; }, 5000));
        world.RunFor(10);
        QVERIFY(client.window.PassVisible());
        QCOMPARE(client.window.Status().PaneText(0), QString("Anna passes: take the upcard or pass"));
        client.window.RunCommand(CMD_PASS);
        QVERIFY(!client.window.PassVisible());
        QVERIFY(world.RunUntil([&] { return server.game.GetPhase() == PhaseStockOnly; }, 5000));
        QVERIFY(!server.window.PassVisible());
        QCOMPARE(server.window.Status().PaneText(0), QString("You should take a card from stock"));
        QCOMPARE(
            server.window.Session().Flow().RefusedCount() + client.window.Session().Flow().RefusedCount(),
            0u);
    }

    // Closing the window while a match is under way asks first, No being the
    // default; leaving records the match as abandoned, apart from the played
    // ones. Before the first deal nothing is asked.
    void closingMidMatchAsksAndRecordsItAbandoned() {
        QTemporaryDir dir;
        sim::SimWorld world(11);
        Statistics stats(dir.filePath("data"));
        Side server(world, "10.0.0.1", dir.filePath("server.conf"));
        Side client(world, "10.0.0.2", dir.filePath("client.conf"));
        server.window.Recorder().SetStatistics(&stats);
        QStringList asked;
        bool leave = false;
        server.window.Prompts().askYesNoDefaultNo = [&](const QString& question) {
            asked << question;
            return leave;
        };
        QVERIFY(!server.window.Session().MatchInProgress());
        Connect(world, server, client);
        QVERIFY(server.window.Session().MatchInProgress());

        QVERIFY(!server.window.close());  // No: the match goes on
        QCOMPARE(asked, QStringList{"The match is not over yet. Leave it?"});
        QCOMPARE(stats.Summary().abandoned, 0);
        QVERIFY(server.window.Session().MatchInProgress());

        leave = true;
        QVERIFY(server.window.close());
        QCOMPARE(asked.size(), 2);
        const StatisticsSummary summary = stats.Summary();
        QCOMPARE(summary.abandoned, 1);
        QCOMPARE(summary.matches, 0);
        QCOMPARE(summary.lastMatches.size(), 1);
        QVERIFY(summary.lastMatches[0].abandoned);
        QCOMPARE(summary.lastMatches[0].opponent, QStringLiteral("Boris"));
        // The opponent is told, and its match is over without a question.
        world.RunUntil([&] { return client.window.Session().OpponentLeft(); }, 60000);
        QVERIFY(!client.window.Session().MatchInProgress());
    }

    // With pauses between the steps of a movement, the computer opponent's
    // answer to a discard arrives while the discard is still being shown: it
    // waits in NetLink until the movement is over, and is then shown itself.
    void frameArrivingDuringAMovementWaitsForItsEnd() {
        QTemporaryDir dir;
        sim::SimWorld world(6);
        Side server(world, "10.0.0.1", dir.filePath("server.conf"));
        server.settings.SetAnim(200);
        server.start = StartChoice{"Anna", MODE_SERVE, {}};
        server.newMatchAnswer = [] { return false; };
        sim::SimEndpoint botHost(world, "10.0.0.9");
        NetLink botLink(botHost.platform, NetPorts{8000, 8100});
        botLink.SetAttemptLimit(kBotAttemptLimit);
        botLink.SetResendInterval(kBotResendIntervalMs);
        DeckTable botDeck;
        BotGameState botState(botDeck);
        BotWindow bot(botLink, world, world, botState, [](BotEnd) {});
        world.RunFor(150);
        bot.SetServer("10.0.0.1", "GameServer");
        bot.Create();

        // Sampled at every card sound of the window's own movements: the
        // opponent's hand as the window's copy has it, and frames waiting.
        bool inOwnMove = false;
        int hands = 0;
        int handsAtClick = 0;
        std::string opponentAtClick;
        int samples = 0;
        int waitingSamples = 0;
        int changedDuringMove = 0;
        server.window.Prompts().playSound = [&](const QString&) {
            // A knock's movement goes on into the next deal: not sampled.
            if (!inOwnMove || hands != handsAtClick) return;
            ++samples;
            if (server.link.DeliveryQueueSize() > 0) ++waitingSamples;
            if (HandOf(server.game, 1) != opponentAtClick) ++changedDuringMove;
        };
        const Clicker click = [&](TableWindow& w, Point p) {
            inOwnMove = true;
            handsAtClick = hands;
            opponentAtClick = HandOf(server.game, 1);
            Click(w, p);
            inOwnMove = false;
        };
        connect(&server.window, &TableWindow::HandScored, this, [&] { ++hands; });
        std::uint32_t chance = 8;
        // The deals come from the clock: hands are played until an answer
        // has come during a movement (in nearly every hand it does).
        while (world.NowMs() < 3'000'000 && (hands < 2 || waitingSamples == 0) && hands < 20) {
            const bool acted = PlayOneAction(server.window, chance, click);
            world.RunFor(acted ? 1 : 20);
        }
        QVERIFY(hands >= 2);
        QVERIFY(samples > 0);
        QVERIFY2(waitingSamples > 0, "no frame arrived during a movement");
        QCOMPARE(changedDuringMove, 0);
        QCOMPARE(server.window.Session().Flow().RefusedCount(), 0u);
        QCOMPARE(bot.Player().Flow().RefusedCount(), 0u);
    }
};

QTEST_MAIN(TableMatchTest)
#include "TableMatchTest.moc"
