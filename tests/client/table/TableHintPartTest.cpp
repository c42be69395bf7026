// The hint on its own, over a dealt game record: when it is refused, the
// mark of each kind of move where the window shows it (the Pass button's
// place comes from the window), and the mark gone once the position moved on.
#include <QMainWindow>
#include <QPainter>
#include <QTemporaryDir>
#include <QtTest>

#include "TableTestSupport.h"
#include "cards/DeckTable.h"
#include "cards/GameState.h"
#include "client/MatchRecorder.h"
#include "client/TableHint.h"
#include "client/TableLayout.h"
#include "client/TableRenderer.h"
#include "client/TableStatusBar.h"
#include "platform/sim/SimWorld.h"

using namespace gin;

namespace {

const QRgb kHint = qRgb(0, 200, 255);

int HintPixels(const QImage& image, const QRect& inside = QRect()) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) == kHint && (inside.isNull() || inside.contains(x, y))) ++count;
    return count;
}

struct Table {
    sim::SimWorld world;
    QMainWindow window;
    TableStatusBar status{window, world};
    DeckTable deck;
    GameState game{GameFlavor::Client, deck};
    TableRenderer renderer;
    MatchRecorder recorder{world};
    bool busy = false;
    QRect pass = QRect(490, 281, 60, 20);
    int updates = 0;
    TableHint hint{game,
                   renderer,
                   recorder,
                   status,
                   nullptr,
                   TableHint::Hooks{[this] { return busy; }, [](const Move&) { return true; },
                                    [this] { ++updates; }, [this] { return pass; }}};

    void Deal(std::uint32_t seed, std::uint8_t phase) {
        test::DealSeeded(game, seed);
        if (phase == PhaseDiscard) {
            // The card drawn from the stock, in the eleventh place.
            game.players[0].slots[10] = HandSlot{FLAG_YES, game.stock.front(), FLAG_YES};
            game.stock.erase(game.stock.begin());
        }
        game.SetTurnPhase(phase);
    }
    QImage Painted() {
        QImage image(kTableWidth, kTableHeight, QImage::Format_RGB32);
        image.fill(Qt::black);
        QPainter p(&image);
        hint.Paint(p, TableViewport{QSize(kTableWidth, kTableHeight), 1.0});
        return image;
    }
};

}  // namespace

class TableHintPartTest : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void refusedOutsideTheGamesItIsFor() {
        Table t;
        t.Deal(1, PhaseDraw);
        t.hint.Show();
        QCOMPARE(t.status.PaneText(0), QString("Hints are given in games against the computer only"));
        t.recorder.ComputerStarted(0);
        t.busy = true;
        t.hint.Show();
        QCOMPARE(t.status.PaneText(0), QString("A hint is given when it is your move."));
        t.busy = false;
        t.game.SetTurnPhase(PhaseOpponent);
        t.hint.Show();
        QCOMPARE(t.status.PaneText(0), QString("A hint is given when it is your move."));
        QCOMPARE(t.updates, 0);
        QCOMPARE(HintPixels(t.Painted()), 0);
    }

    // Over the deals of a few seeds hints of the upcard, Pass and a discard:
    // each marks its place, and none outlives a change of the position.
    void marksWhereTheMoveGoes() {
        bool sawPass = false, sawUpcard = false, sawDiscard = false;
        for (std::uint32_t seed = 1; seed <= 10 && !(sawPass && sawUpcard && sawDiscard); ++seed) {
            for (const std::uint8_t phase : {PhaseUpcardFirst, PhaseDiscard}) {
                Table t;
                t.recorder.ComputerStarted(0);
                t.Deal(seed, phase);
                t.hint.Show();
                const QString said = t.status.PaneText(0);
                QVERIFY2(said.startsWith("Hint: "), qPrintable(said));
                QCOMPARE(t.updates, 1);
                const QImage marked = t.Painted();
                QVERIFY(HintPixels(marked) > 0);
                if (said == "Hint: pass") {
                    sawPass = true;
                    // Around the button, as the window has placed it; none while it is hidden.
                    QCOMPARE(HintPixels(marked, t.pass.adjusted(-6, -6, 6, 6)), HintPixels(marked));
                    t.pass = QRect();
                    QCOMPARE(HintPixels(t.Painted()), 0);
                    continue;
                }
                const Rect pile = PileRect(PILE_UPCARD);
                const int onPile =
                    HintPixels(marked, QRect(pile.left - 6, pile.top - 6, pile.right - pile.left + 12,
                                             pile.bottom - pile.top + 12));
                if (said.startsWith("Hint: discard")) {
                    sawDiscard = true;
                    QVERIFY(onPile > 0 && onPile < HintPixels(marked));  // the card and the pile
                } else if (said == "Hint: take the upcard") {
                    sawUpcard = true;
                    QCOMPARE(onPile, HintPixels(marked));
                }
                // The position moves on: the mark goes.
                t.game.discardPile.push_back(t.game.stock.back());
                QCOMPARE(HintPixels(t.Painted()), 0);
            }
        }
        QVERIFY(sawPass && sawUpcard && sawDiscard);
    }
};

QTEST_MAIN(TableHintPartTest)
#include "TableHintPartTest.moc"
