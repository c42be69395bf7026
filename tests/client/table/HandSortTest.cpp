// The hand sorting commands: the melds the engine keeps left to right, then
// the other cards by suit and rank, or all by rank; the selection stays with
// its card, and the opponent learns the order from the next discard's
// snapshot.
#include <QAction>
#include <QMenu>
#include <QtTest>

#include <string>

#include "TableTestSupport.h"
#include "cards/CardText.h"
#include "client/TableWindow.h"

using namespace gin;
using namespace gin::test;

namespace {

// The own hand as cards in slot order, "3S 4S ...".
QString HandText(const GameState& g, int player) {
    QStringList cards;
    for (const HandSlot& s : g.players[player].slots)
        if (s.present == FLAG_YES) cards << QString::fromStdString(CardName(s.card));
    return cards.join(' ');
}

// A dealt hand with the own cards replaced by `cards` (ten, or eleven with
// the drawn one in slot 10).
void SetHand(Side& side, const QString& cards, std::uint8_t phase) {
    GameState& g = side.game;
    g.players[0].name = "Anna";
    g.players[1].name = "Boris";
    g.nextHandFirst = 0;
    g.ResetHand();
    g.ShuffleWithSeed(5);
    g.DealHand();
    const QStringList list = cards.split(' ');
    for (int s = 0; s < kHandSlots; ++s) {
        HandSlot& slot = g.players[0].slots[s];
        if (s < list.size()) {
            slot.card = ParseCard(list[s].toStdString());
            slot.present = FLAG_YES;
        } else {
            slot.present = FLAG_NO;
        }
        slot.raised = FLAG_NO;
    }
    side.window.Session().Flow().SetPhase(phase);
    side.window.Redraw();
}

}  // namespace

class HandSortTest : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void sorts_data() {
        QTest::addColumn<QString>("hand");
        QTest::addColumn<bool>("byMelds");
        QTest::addColumn<QString>("sorted");
        // Two runs; the rest by suit (spades, hearts, clubs, diamonds) and rank.
        QTest::newRow("runs") << "7H 3S 8H 4S 9H KD 5S 2C QC 7C" << true << "3S 4S 5S 7H 8H 9H 2C 7C QC KD";
        QTest::newRow("set and run") << "5S 9C 5H TC 5D JC AD 2H KS 4H" << true
                                     << "5S 5D 5H 9C TC JC KS 2H 4H AD";
        // A card both a set and a run could use goes where the count keeps it:
        // the run 7-9 of hearts and the set of sixes without the six of hearts.
        QTest::newRow("shared card") << "6H 6S 6D 6C 7H 8H 9H 2S KC QD" << true
                                     << "6S 6D 6C 6H 7H 8H 9H 2S KC QD";
        // With eleven cards the melds are those of the best ten: the drawn
        // five of spades completes a run, a king gives way.
        QTest::newRow("eleven") << "3S 4S 7H 8H 9H KD KC 2D QH JD 5S" << true
                                << "3S 4S 5S 7H 8H 9H QH KC 2D JD KD";
        QTest::newRow("no melds") << "KD 2S 9H AC 5D" << true << "2S 9H AC 5D KD";
        QTest::newRow("by rank") << "7H 3S 8H 4S 9H KD 5S 2C QC 7C" << false
                                 << "2C 3S 4S 5S 7H 7C 8H 9H QC KD";
    }
    void sorts() {
        QFETCH(QString, hand);
        QFETCH(bool, byMelds);
        QFETCH(QString, sorted);
        QTemporaryDir dir;
        sim::SimWorld world;
        Side side(world, "10.0.0.1", dir.filePath("gin.conf"));
        const int count = int(hand.split(' ').size());
        SetHand(side, hand, count == 11 ? PhaseDiscard : PhaseOpponent);
        side.window.RunCommand(byMelds ? CMD_SORT_MELDS : CMD_SORT_RANK);
        QCOMPARE(HandText(side.game, 0), sorted);
        // Sorting again changes nothing.
        side.window.RunCommand(byMelds ? CMD_SORT_MELDS : CMD_SORT_RANK);
        QCOMPARE(HandText(side.game, 0), sorted);
    }

    // The menu items with their keys and prompts; the selection stays with
    // its card; nothing happens while no hand is in play.
    void menuKeysAndSelection() {
        QTemporaryDir dir;
        sim::SimWorld world;
        Side side(world, "10.0.0.1", dir.filePath("gin.conf"));
        TableWindow& w = side.window;
        QAction* melds = w.Menus().ActionFor(CMD_SORT_MELDS);
        QAction* rank = w.Menus().ActionFor(CMD_SORT_RANK);
        QVERIFY(melds && rank);
        QVERIFY(w.Menus().GameMenu()->actions().contains(melds));
        QCOMPARE(melds->shortcut(), QKeySequence(Qt::Key_M));
        QCOMPARE(rank->shortcut(), QKeySequence(Qt::Key_R));
        w.Menus().GameMenu()->hovered(melds);
        QCOMPARE(w.Status().PaneText(0),
                 QString("Arrange your hand: the melds first, then the other cards by suit and rank"));
        w.Menus().GameMenu()->hovered(rank);
        QCOMPARE(w.Status().PaneText(0), QString("Arrange your hand by rank"));

        SetHand(side, "7H 3S 8H 4S 9H KD 5S 2C QC 7C 6D", PhaseDiscard);
        side.game.ToggleRaised(0, 5);  // the king of diamonds
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.View()->setFocus();
        QTest::keyClick(w.View(), Qt::Key_R);
        QCOMPARE(HandText(side.game, 0), QString("2C 3S 4S 5S 6D 7H 7C 8H 9H QC KD"));
        QCOMPARE(int(side.game.FirstRaisedSlot()), 10);
        QTest::keyClick(w.View(), Qt::Key_M);
        QCOMPARE(HandText(side.game, 0), QString("3S 4S 5S 7H 8H 9H 2C 7C QC 6D KD"));
        QCOMPARE(int(side.game.FirstRaisedSlot()), 10);
        int raised = 0;
        for (const HandSlot& s : side.game.players[0].slots) raised += s.raised == FLAG_YES;
        QCOMPARE(raised, 1);

        side.window.Session().Flow().SetPhase(PhaseIdle);
        const QString before = HandText(side.game, 0);
        w.RunCommand(CMD_SORT_RANK);
        QCOMPARE(HandText(side.game, 0), before);
    }

    // The opponent's copy of the hand takes the sorted order with the discard.
    void opponentSeesTheOrderWithTheDiscard() {
        QTemporaryDir dir;
        sim::SimWorld world(12);
        Side server(world, "10.0.0.1", dir.filePath("server.conf"));
        Side client(world, "10.0.0.2", dir.filePath("client.conf"));
        server.settings.SetAnim(0);
        client.settings.SetAnim(0);
        Connect(world, server, client);
        QCOMPARE(server.game.GetPhase(), std::uint8_t(PhaseUpcardFirst));
        Click(server.window, PilePoint(PILE_UPCARD));  // take the upcard
        QVERIFY(world.RunUntil(
            [&] { return server.game.GetPhase() == PhaseDiscard && !server.window.Session().Flow().Busy(); },
            5000));
        server.window.RunCommand(CMD_SORT_RANK);
        const QString sorted = HandText(server.game, 0);
        QVERIFY(sorted != HandText(client.game, 1));
        // Discard a card other than the upcard just taken.
        int slot = 0;
        while (server.game.players[0].slots[slot].card == server.game.upcardTaken) ++slot;
        Click(server.window, SlotPoint(slot));
        Click(server.window, PilePoint(PILE_UPCARD));
        QVERIFY(world.RunUntil(
            [&] { return client.game.GetPhase() == PhaseDraw && !client.window.Session().Flow().Busy(); },
            5000));
        QStringList rest = sorted.split(' ');
        rest.removeAt(slot);
        QCOMPARE(HandText(client.game, 1), rest.join(' '));
        QCOMPARE(HandText(server.game, 0), rest.join(' '));
        QCOMPARE(
            server.window.Session().Flow().RefusedCount() + client.window.Session().Flow().RefusedCount(),
            0u);
    }
};

QTEST_MAIN(HandSortTest)
#include "HandSortTest.moc"
