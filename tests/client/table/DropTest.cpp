// Drops decided by the carried card: the pile it overlaps most takes it, even
// with the pointer beside the pile; the target is outlined while the card is
// over it; a refused or missed drop slides the card back within one
// animation pause.
#include <QApplication>
#include <QtTest>

#include "TableTestSupport.h"
#include "client/TableWindow.h"

using namespace gin;
using namespace gin::test;

namespace {

// Carries the card under `from` so that its picture's corner lands on
// `corner` (in a few moves), the button still held.
void Carry(TableWindow& w, QPoint from, QPoint grab, QPoint corner) {
    Press(w, from);
    const QPoint to = corner + grab;
    for (int i = 1; i <= 4; ++i) MoveHeld(w, ViewPoint(w, from + (to - from) * i / 4));
}

bool Yellow(QRgb c) {
    return qRed(c) > 200 && qGreen(c) > 180 && qBlue(c) < 80;
}

}  // namespace

class DropTest : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;
    std::unique_ptr<sim::SimWorld> world_;
    std::unique_ptr<Side> side_;

  private Q_SLOTS:
    void init() {
        world_ = std::make_unique<sim::SimWorld>(1);
        side_ = std::make_unique<Side>(*world_, "10.0.0.1", dir_.filePath("gin.conf"));
        side_->window.Renderer().LoadPictures();
        side_->window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&side_->window));
    }
    void cleanup() {
        side_.reset();
        world_.reset();
        QFile::remove(dir_.filePath("gin.conf"));
    }

    // The drawn card carried by its bottom right corner, so that the pointer
    // is beside the discard pile while the card covers part of it: from 30 %
    // of the pile it is discarded, below that it goes back.
    void theCardDecides_data() {
        QTest::addColumn<int>("covered");  // percent of the pile the card covers
        QTest::addColumn<bool>("discarded");
        QTest::newRow("45 %") << 45 << true;
        QTest::newRow("80 %") << 80 << true;
        QTest::newRow("25 %") << 25 << false;
    }
    void theCardDecides() {
        QFETCH(int, covered);
        QFETCH(bool, discarded);
        TableWindow& w = side_->window;
        GameState& g = side_->game;
        DealSeeded(*side_, 3, PhaseDraw);
        QTest::keyClick(w.View(), Qt::Key_S);
        QCOMPARE(g.GetPhase(), std::uint8_t(PhaseDiscard));
        const CardCode card = g.players[0].slots[10].card;
        const Rect slot = SlotRect(0, 10);
        const Rect pile = PileRect(PILE_UPCARD);
        const QPoint grab(65, 90);
        const int left = pile.left + kCardWidth - kCardWidth * covered / 100;
        Carry(w, QPoint(slot.left, slot.top) + grab, grab, QPoint(left, pile.top));
        QVERIFY(w.Input().Dragging());
        const QPoint pointer = QPoint(left, pile.top) + grab;
        QVERIFY(pointer.x() >= pile.right);  // the pointer is not over the pile
        QCOMPARE(w.Input().DropTarget(), discarded ? int(PILE_UPCARD) : -1);
        Release(w, pointer);
        QVERIFY(!w.Input().Dragging());
        if (discarded) {
            QCOMPARE(g.discardPile.back(), card);
            QCOMPARE(g.GetPhase(), std::uint8_t(PhaseOpponent));
        } else {
            QVERIFY(g.discardPile.back() != card);
            QCOMPARE(g.GetPhase(), std::uint8_t(PhaseDiscard));
        }
    }

    // The target is outlined while the card is over it, and only then.
    void targetLightsUp() {
        TableWindow& w = side_->window;
        DealSeeded(*side_, 3, PhaseDiscard);
        const Rect pile = PileRect(PILE_KNOCK);
        const QPoint outline = w.Zoom().Viewport().FromTable(QPoint(pile.left - 2, pile.top + 50));
        const QPoint grab(5, 40);
        QVERIFY(!Yellow(w.View()->grab().toImage().pixel(outline)));
        Carry(w, QPoint(SlotRect(0, 2).left, SlotRect(0, 2).top) + grab, grab,
              QPoint(pile.left + 10, pile.top + 10));
        QCOMPARE(w.Input().DropTarget(), int(PILE_KNOCK));
        QVERIFY(Yellow(w.View()->grab().toImage().pixel(outline)));
        QVERIFY(w.View()->grab().save(ScreenshotDir() + "/drop-target.png"));
        MoveHeld(w, ViewPoint(w, QPoint(40, 40) + grab));
        QCOMPARE(w.Input().DropTarget(), -1);
        QVERIFY(!Yellow(w.View()->grab().toImage().pixel(outline)));
        QTest::keyClick(w.View(), Qt::Key_Escape);
    }

    // A refused drop (no card drawn yet) and a drop beside everything: the
    // card slides back in steps within one animation pause, its place empty
    // until it arrives; with no pause it is back at once.
    void refusedOrMissedSlidesBack_data() {
        QTest::addColumn<bool>("onPile");
        QTest::addColumn<int>("pause");
        QTest::newRow("refused") << true << 300;
        QTest::newRow("missed") << false << 300;
        QTest::newRow("no pause") << true << 0;
    }
    void refusedOrMissedSlidesBack() {
        QFETCH(bool, onPile);
        QFETCH(int, pause);
        TableWindow& w = side_->window;
        GameState& g = side_->game;
        DealSeeded(*side_, 3, PhaseDraw);
        w.Options().animDelay = pause;
        const Rect home = SlotRect(0, 2);
        const Rect pile = PileRect(PILE_UPCARD);
        const QPoint grab(5, 40);
        const QPoint corner = onPile ? QPoint(pile.left, pile.top) : QPoint(500, 20);
        Carry(w, QPoint(home.left, home.top) + grab, grab, corner);
        Release(w, corner + grab);
        QVERIFY(!w.Input().Dragging());
        QCOMPARE(g.players[0].slots[2].present, FLAG_YES);
        if (onPile) QCOMPARE(w.Status().PaneText(0), QString("Take a card first; then discard."));
        if (pause == 0) {
            QVERIFY(!w.Input().SlidingBack());
            return;
        }
        QVERIFY(w.Input().SlidingBack());
        const QPointF target(home.left, home.top);
        double distance = QLineF(w.Input().CarriedCardAt(), target).length();
        QVERIFY(distance > 50);
        int steps = 0;
        while (w.Input().SlidingBack()) {
            world_->RunFor(pause / TableInput::kSlideSteps);
            if (!w.Input().SlidingBack()) break;
            const double now = QLineF(w.Input().CarriedCardAt(), target).length();
            QVERIFY(now < distance);
            distance = now;
            ++steps;
            QVERIFY(steps < TableInput::kSlideSteps);
        }
        QCOMPARE(steps, TableInput::kSlideSteps - 1);
        QCOMPARE(g.GetPhase(), std::uint8_t(PhaseDraw));
    }
};

QTEST_MAIN(DropTest)
#include "DropTest.moc"
