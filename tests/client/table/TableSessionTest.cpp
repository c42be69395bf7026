// The table's session on its own, without a window: two sessions meet over
// the simulated network and tell their window (here the hooks) what it has
// to show; a failed start leads back to the start dialogs with the command
// line's answers forgotten but its level kept; the opponent's quit closes
// the table; leaving a match in progress is asked about unless the request
// came from outside.
#include <QMainWindow>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <optional>
#include <vector>

#include "cards/DeckTable.h"
#include "client/MatchRecorder.h"
#include "client/Statistics.h"
#include "client/TableOptions.h"
#include "client/TablePrompts.h"
#include "client/TableSession.h"
#include "client/TableStatusBar.h"
#include "client/dialogs/ClientSettings.h"
#include "client/dialogs/DialogTexts.h"
#include "platform/sim/SimWorld.h"

using namespace gin;

namespace {

// A flow without a table: its messages go out through the session, and
// NetLink delivers the next frame when it has done with one.
struct Sender final : MatchObserver {
    explicit Sender(NetLink& link) : link(link) {}
    NetFrame& Outgoing() override { return link.Outgoing(); }
    void Send() override { session->Send(); }
    void HoldDelivery() override { link.HoldDelivery(); }
    void AdvanceDelivery() override { link.AdvanceDelivery(); }
    NetLink& link;
    TableSession* session = nullptr;
};

// One side: the services, the parts the session writes to, the hooks'
// records, and the session itself.
struct Bench {
    Bench(sim::SimWorld& world, const std::string& address, const QString& settingsFile, QuickStart quick,
          int startNotice)
        : endpoint(world, address),
          link(endpoint.platform, NetPorts{8000, 8100}),
          game(GameFlavor::Client, deck),
          settings(settingsFile),
          status(host, world),
          recorder(world),
          sender(link) {
        options.startNotice = startNotice;
        options.autocheck = 15000;
        prompts.playSound = [this](const QString& file) { sounds.push_back(file); };
        prompts.message = [this](const QString& text, MessageIcon) { messages.push_back(text); };
        prompts.askYesNoDefaultNo = [this](const QString& question) {
            messages.push_back(question);
            return leaveAnswer;
        };
        prompts.startDialogs = [this](const StartPrefill& given) -> std::optional<StartChoice> {
            asked.push_back(given);
            if (answers.empty()) return std::nullopt;  // Exit
            const StartChoice next = answers.front();
            answers.erase(answers.begin());
            return next;
        };
        TableSession::Hooks hooks;
        hooks.loadSettings = [this](int level) { levels.push_back(level); };
        hooks.title = [this](const QString& title) { titles.push_back(title); };
        hooks.close = [this] { ++closes; };
        hooks.attention = [this] { ++attention; };
        session = std::make_unique<TableSession>(TableServices{link, game, deck, world, world, settings},
                                                 sender, prompts, status, options, recorder, &table,
                                                 std::move(quick), std::move(hooks));
        sender.session = session.get();
    }

    sim::SimEndpoint endpoint;
    NetLink link;
    DeckTable deck;
    GameState game;
    ClientSettings settings;
    QMainWindow host;
    TableStatusBar status;
    MatchRecorder recorder;
    TableOptions options;
    TablePrompts prompts;
    QWidget table;
    Sender sender;
    std::unique_ptr<TableSession> session;

    std::vector<StartChoice> answers;  // the start dialogs' answers in turn, then Exit
    std::vector<StartPrefill> asked;
    std::vector<int> levels;
    std::vector<QString> titles;
    std::vector<QString> sounds;
    std::vector<QString> messages;  // boxes and questions
    bool leaveAnswer = false;
    int closes = 0;
    int attention = 0;
};

bool AsksEverything(const StartPrefill& p) {
    return !p.name && !p.mode && !p.address && !p.invite;
}

}  // namespace

class TableSessionTest : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void init() { world_ = std::make_unique<sim::SimWorld>(); }
    void cleanup() { world_.reset(); }

    // Serving and joining: each side names itself in the title; the start
    // sound (and, on the server, the call to the table) only with the start
    // notice on; the client's name reaches the server; both keep the link
    // alive.
    void sidesMeet_data() {
        QTest::addColumn<int>("startNotice");
        QTest::newRow("start notice on") << 0;
        QTest::newRow("start notice off") << 1;
    }
    void sidesMeet() {
        QFETCH(int, startNotice);
        Bench server(*world_, "10.0.0.1", dir_.filePath("server.conf"), {}, startNotice);
        Bench client(*world_, "10.0.0.2", dir_.filePath("client.conf"), {}, startNotice);
        server.answers = {StartChoice{"Anna", MODE_SERVE, {}}};
        client.answers = {StartChoice{"Boris", MODE_JOIN, "10.0.0.1"}};
        QVERIFY(world_->RunUntil(
            [&] {
                return server.session->Connected() && client.session->Connected() &&
                       server.game.players[1].name == "Boris";
            },
            10000));
        QCOMPARE(server.titles, std::vector<QString>{"Anna - Crestwell"});
        QCOMPARE(client.titles, std::vector<QString>{"Boris - Crestwell"});
        const std::vector<QString> start =
            startNotice == 0 ? std::vector<QString>{"start.wav"} : std::vector<QString>{};
        QCOMPARE(server.sounds, start);
        QCOMPARE(client.sounds, start);
        QCOMPARE(server.attention, startNotice == 0 ? 1 : 0);
        QCOMPARE(client.attention, 0);
        QVERIFY(server.session->AutocheckRunning() && client.session->AutocheckRunning());
        QVERIFY(client.session->ConnectStarted());
        QVERIFY(client.session->CancelButton()->isHidden());
        QVERIFY(!server.session->ComputerMayStart() && !client.session->ComputerMayStart());
        QCOMPARE(server.session->OpponentSlot(), std::uint8_t(1));
        QCOMPARE(client.session->OpponentSlot(), std::uint8_t(0));
        QCOMPARE(server.closes + client.closes, 0);
        QVERIFY(server.messages.empty() && client.messages.empty());
    }

    // However the attempt fails, the start dialogs come back asking every
    // question; the command line's level stays for the run; Exit there
    // closes the table.
    void failedStartLeadsBack_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("cancel");  // the Cancel button, 10 s into the wait
        QTest::addColumn<int>("boxes");
        QTest::newRow("nobody answers") << int(MODE_JOIN) << "10.0.0.77" << false << 1;
        QTest::newRow("cancelled") << int(MODE_JOIN) << "10.0.0.77" << true << 0;
        QTest::newRow("port in use") << int(MODE_SERVE) << "" << false << 1;
    }
    void failedStartLeadsBack() {
        QFETCH(int, mode);
        QFETCH(QString, address);
        QFETCH(bool, cancel);
        QFETCH(int, boxes);
        // Another program already serves on this computer's game port.
        sim::SimEndpoint other(*world_, "10.0.0.2");
        NetLink otherLink(other.platform, NetPorts{8000, 8100});
        QVERIFY(otherLink.Connect(1, "", CONNECT_SERVE, kGameType));
        QuickStart quick;
        quick.name = "Boris";
        quick.mode = mode;
        quick.address = address;
        quick.level = LEVEL_EXPERT;
        Bench side(*world_, "10.0.0.2", dir_.filePath("gin.conf"), quick, 0);
        side.answers = {StartChoice{"Boris", mode, address}};
        world_->RunFor(150);
        QVERIFY(!side.asked.empty());
        QCOMPARE(side.asked[0].name, std::optional<QString>("Boris"));
        if (mode == MODE_JOIN) {
            QCOMPARE(side.asked.size(), std::size_t(1));
            QVERIFY(side.session->ConnectStarted());
            QVERIFY(!side.session->CancelButton()->isHidden());
            world_->RunFor(10000);
            if (cancel) side.session->CancelButton()->click();
            world_->RunFor(cancel ? 10 : 20010);
        }
        QCOMPARE(int(side.messages.size()), boxes);
        QCOMPARE(side.session->StartsAsked(), 2);
        QVERIFY(AsksEverything(side.asked[1]));
        QCOMPARE(side.levels, (std::vector<int>{LEVEL_EXPERT, LEVEL_EXPERT}));
        QVERIFY(!side.session->ConnectStarted());
        QVERIFY(side.session->CancelButton()->isHidden());
        QCOMPARE(side.link.GetRole(), ROLE_NONE);
        QCOMPARE(side.closes, 1);
    }

    // The opponent quits: its box, the table closes, and this side's own
    // end sends nothing more.
    void opponentQuitClosesTheTable() {
        Bench server(*world_, "10.0.0.1", dir_.filePath("server.conf"), {}, 1);
        Bench client(*world_, "10.0.0.2", dir_.filePath("client.conf"), {}, 1);
        server.answers = {StartChoice{"Anna", MODE_SERVE, {}}};
        client.answers = {StartChoice{"Boris", MODE_JOIN, "10.0.0.1"}};
        QVERIFY(world_->RunUntil([&] { return server.session->Connected() && client.session->Connected(); },
                                 10000));
        client.session->Shutdown();
        QVERIFY(world_->RunUntil([&] { return server.session->OpponentLeft(); }, 10000));
        QCOMPARE(server.messages, std::vector<QString>{Tr(TEXT_OPPONENT_QUIT)});
        QCOMPARE(server.closes, 1);
        QVERIFY(!server.session->MatchInProgress());
        QCOMPARE(client.closes, 0);
        QVERIFY(!client.session->OpponentLeft());
    }

    // Closing mid-match: the player is asked (No keeps the match going); a
    // request from outside is not; a match left is recorded as abandoned.
    void leavingMidMatch_data() {
        QTest::addColumn<bool>("ask");
        QTest::addColumn<bool>("answer");
        QTest::addColumn<bool>("left");
        QTest::newRow("asked, stays") << true << false << false;
        QTest::newRow("asked, leaves") << true << true << true;
        QTest::newRow("from outside") << false << false << true;
    }
    void leavingMidMatch() {
        QFETCH(bool, ask);
        QFETCH(bool, answer);
        QFETCH(bool, left);
        Bench server(*world_, "10.0.0.1", dir_.filePath("server.conf"), {}, 1);
        Bench client(*world_, "10.0.0.2", dir_.filePath("client.conf"), {}, 1);
        Statistics stats(dir_.filePath(QString("data-%1-%2").arg(ask).arg(answer)));
        server.recorder.SetStatistics(&stats);
        server.answers = {StartChoice{"Anna", MODE_SERVE, {}}};
        client.answers = {StartChoice{"Boris", MODE_JOIN, "10.0.0.1"}};
        QVERIFY(world_->RunUntil([&] { return server.session->Connected() && client.session->Connected(); },
                                 10000));
        QVERIFY(server.session->ConfirmLeave(true));  // nothing to ask before the first deal
        QVERIFY(server.messages.empty());
        server.session->SetMatchUnderway(true);
        QVERIFY(server.session->MatchInProgress());
        server.leaveAnswer = answer;
        QCOMPARE(server.session->ConfirmLeave(ask), left);
        QCOMPARE(server.messages,
                 ask ? std::vector<QString>{"The match is not over yet. Leave it?"} : std::vector<QString>{});
        QCOMPARE(stats.Summary().abandoned, left ? 1 : 0);
        server.recorder.SetStatistics(nullptr);
    }

  private:
    QTemporaryDir dir_;
    std::unique_ptr<sim::SimWorld> world_;
};

QTEST_MAIN(TableSessionTest)
#include "TableSessionTest.moc"
