// The table scaled to fit its window, cards dragged with the mouse, play with
// the keyboard and the refusals explained in the status bar. Mouse and keys
// arrive as events on the table view.
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>
#include <QtTest>

#include "TableTestSupport.h"
#include "client/CardImages.h"
#include "client/TableWindow.h"

using namespace gin;
using namespace gin::test;

namespace {

const QRgb kGreen = qRgb(0, 130, 0);

// A drag from one table point to another, in a few moves.
void Drag(TableWindow& w, Point from, Point to) {
    Press(w, from);
    const QPoint a = ViewPoint(w, from);
    const QPoint b = ViewPoint(w, to);
    for (int i = 1; i <= 4; ++i) MoveHeld(w, a + (b - a) * i / 4);
}
void Key(TableWindow& w, Qt::Key key) {
    QTest::keyClick(w.View(), key);
}

QRgb ViewPixel(const QImage& shot, QPoint p) {
    const qreal dpr = shot.devicePixelRatio();
    return shot.pixel(int(p.x() * dpr), int(p.y() * dpr));
}

}  // namespace

class TableInputTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    std::unique_ptr<sim::SimWorld> world_;
    std::unique_ptr<Side> side_;

  private Q_SLOTS:
    void init() {
        world_ = std::make_unique<sim::SimWorld>(1);
        side_ = std::make_unique<Side>(*world_, "10.0.0.1", dir_.filePath("gin.conf"));
        side_->window.Renderer().LoadPictures();
    }
    void cleanup() {
        side_.reset();
        world_.reset();
        QFile::remove(dir_.filePath("gin.conf"));
    }

    // The table at 125 % and 200 %: rendered at that pixel size, clicked
    // where it is shown, the margin green.
    void scaledTable_data() {
        QTest::addColumn<int>("percent");
        QTest::newRow("125%") << 125;
        QTest::newRow("200%") << 200;
    }
    void scaledTable() {
        QFETCH(int, percent);
        TableWindow& w = side_->window;
        const qreal scale = percent / 100.0;
        w.RunCommand(percent == 125 ? CMD_ZOOM_125 : CMD_ZOOM_200);
        QCOMPARE(side_->settings.Zoom(), percent);
        QCOMPARE(w.Zoom().Scale(), scale);
        QVERIFY(w.Menus().ActionFor(percent == 125 ? CMD_ZOOM_125 : CMD_ZOOM_200)->isChecked());
        QVERIFY(!w.Menus().ActionFor(CMD_ZOOM_100)->isChecked());
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCOMPARE(w.View()->width(), int(600 * scale));
        QVERIFY(qAbs(w.View()->height() - int(377 * scale)) <= 1);  // rounding of the bars
        QCOMPARE(w.Zoom().Scale(), scale);
        const qreal dpr = w.devicePixelRatioF();
        QCOMPARE(w.Renderer().Image().size(), QSize(600, 460) * (scale * dpr));
        DealSeeded(*side_, 7, PhaseDraw);

        // The card pictures are made at the shown size, not enlarged.
        QSize asked;
        w.Prompts().cardPicture = [&](int code, qreal ratio) {
            asked = QSize(69, 92) * ratio;
            return SimplePicture(code, ratio);
        };
        w.Renderer().LoadPictures();
        QCOMPARE(asked, QSize(69, 92) * (scale * dpr));

        // The outline of the empty knock pile's box at (152, 143), scaled.
        const QImage shot = w.View()->grab().toImage();
        QCOMPARE(ViewPixel(shot, w.Zoom().Viewport().FromTable(QPoint(152, 143 + 40))), qRgb(0, 0, 0));
        QCOMPARE(ViewPixel(shot, w.Zoom().Viewport().FromTable(QPoint(150, 143 + 40))), kGreen);
        // A click on slot 3 as shown selects slot 3.
        QTest::mouseClick(w.View(), Qt::LeftButton, Qt::NoModifier, ViewPoint(w, SlotPoint(3)));
        QCOMPARE(int(side_->game.FirstRaisedSlot()), 3);
        // Over another card of the hand the pointer is the down arrow, at the
        // table's scale, its hot spot on the same point of the picture.
        QPixmap arrow(32, 32);
        arrow.fill(Qt::black);
        w.Prompts().downCursor = [&] { return QCursor(arrow, 24, 16); };
        {
            const QPoint at = ViewPoint(w, SlotPoint(6));
            QMouseEvent move(QEvent::MouseMove, at, w.View()->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                             Qt::NoModifier);
            QApplication::sendEvent(w.View(), &move);
        }
        QVERIFY(w.Input().DownArrowShown());
        QCOMPARE(w.View()->cursor().pixmap().size(), QSize(32, 32) * scale);
        QCOMPARE(w.View()->cursor().hotSpot(), QPoint(24, 16) * scale);
        // A click on the stock as shown takes from it.
        QTest::mouseClick(w.View(), Qt::LeftButton, Qt::NoModifier, ViewPoint(w, PilePoint(PILE_STOCK)));
        QCOMPARE(side_->game.GetPhase(), std::uint8_t(PhaseDiscard));
        QCOMPARE(side_->game.players[0].slots[10].present, FLAG_YES);

        // A window wider than the table: the table stays centred, its
        // proportions kept, the margin green.
        w.resize(w.width() + 300, w.height());
        QTRY_COMPARE(w.View()->width(), int(600 * scale) + 300);
        QCOMPARE(w.Zoom().Scale(), scale);
        const QRect table = w.Zoom().Viewport().TableRect();
        QCOMPARE(table.x(), 150);
        const QImage wide = w.View()->grab().toImage();
        QCOMPARE(ViewPixel(wide, QPoint(5, w.View()->height() / 2)), kGreen);
        QCOMPARE(ViewPixel(wide, QPoint(w.View()->width() - 5, 40)), kGreen);
        QVERIFY(wide.save(ScreenshotDir() + QString("/table-%1.png").arg(percent)));
        // One status bar, its panes under the table at the same scale.
        QCOMPARE(w.findChildren<QStatusBar*>().size(), qsizetype(1));
        auto* pane = w.findChildren<QStatusBar*>().front()->findChildren<QLabel*>().front();
        QCOMPARE(pane->geometry().left(), table.x());
        QCOMPARE(pane->geometry().width(), qRound(340 * scale));
        // Back to 100 %: the table at its own size again.
        w.RunCommand(CMD_ZOOM_100);
        QCOMPARE(w.Zoom().Scale(), 1.0);
    }

    // A window far larger than any screen: the table is rendered at its
    // ceiling, centred in a green margin, and the pictures of that size are
    // let go when the window is made small again.
    void hugeWindowKeepsTheTableAtItsCeiling() {
        TableWindow& w = side_->window;
        CardImages images(QStringLiteral("/nonexistent/no-such-deck.svgz"));
        w.Prompts().cardPicture = [&](int code, qreal ratio) {
            return code > 52 ? images.Back(code, ratio) : images.Face(static_cast<std::uint8_t>(code), ratio);
        };
        w.Renderer().LoadPictures();
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        DealSeeded(*side_, 7, PhaseDraw);
        const qreal ceiling = MaxTableScale();
        QCOMPARE(ceiling, kMaxScaleAnyScreen);  // the test's screen is small
        const qreal dpr = w.devicePixelRatioF();
        w.resize(600 * 7, 377 * 7);
        QTRY_VERIFY(w.View()->width() > 600 * 6);
        QCOMPARE(w.Zoom().Scale(), ceiling);
        QCOMPARE(w.Renderer().Image().size(), QSize(600, 460) * (ceiling * dpr));
        QCOMPARE(images.CachedRatios().back(), ceiling * dpr);
        const QRect table = w.Zoom().Viewport().TableRect();
        QCOMPARE(table.size(), QSize(600, 377) * ceiling);
        QCOMPARE(table.center().x(), w.View()->rect().center().x());
        const QImage shot = w.View()->grab().toImage();
        QCOMPARE(ViewPixel(shot, QPoint(5, 5)), kGreen);
        // A click on slot 3 as shown still selects slot 3.
        QTest::mouseClick(w.View(), Qt::LeftButton, Qt::NoModifier, ViewPoint(w, SlotPoint(3)));
        QCOMPARE(int(side_->game.FirstRaisedSlot()), 3);

        w.RunCommand(CMD_ZOOM_100);
        QCOMPARE(w.Zoom().Scale(), 1.0);
        QCOMPARE(w.Renderer().Image().size(), QSize(600, 460) * dpr);
        QVERIFY(!images.CachedRatios().contains(ceiling * dpr));
    }

    void dragToTheDiscardPileDiscards() {
        TableWindow& w = side_->window;
        GameState& g = side_->game;
        DealSeeded(*side_, 3, PhaseDraw);
        Click(w, PilePoint(PILE_STOCK));
        QCOMPARE(g.GetPhase(), std::uint8_t(PhaseDiscard));
        const CardCode card = g.players[0].slots[2].card;
        Drag(w, SlotPoint(2), PilePoint(PILE_UPCARD));
        QVERIFY(w.Input().Dragging());
        // While carried the card is not in its place, and not inverted.
        const QImage shot = w.View()->grab().toImage();
        Release(w, PilePoint(PILE_UPCARD));
        QVERIFY(!w.Input().Dragging());
        QCOMPARE(g.discardPile.back(), card);
        QCOMPARE(g.GetPhase(), std::uint8_t(PhaseOpponent));
        QVERIFY(shot.save(ScreenshotDir() + "/drag.png"));
    }

    // Before a card is drawn a card of the hand dropped on the discard pile
    // goes back with the reason; the upcard stays where it is.
    void handCardOnTheDiscardPileBeforeDrawingIsRefused_data() {
        QTest::addColumn<int>("phase");
        QTest::newRow("draw") << int(PhaseDraw);
        QTest::newRow("first offer") << int(PhaseUpcardFirst);
        QTest::newRow("second offer") << int(PhaseUpcardSecond);
        QTest::newRow("stock only") << int(PhaseStockOnly);
    }
    void handCardOnTheDiscardPileBeforeDrawingIsRefused() {
        QFETCH(int, phase);
        TableWindow& w = side_->window;
        GameState& g = side_->game;
        DealSeeded(*side_, 3, std::uint8_t(phase));
        const CardCode card = g.players[0].slots[2].card;
        const CardCode upcard = g.discardPile.back();
        const std::size_t pile = g.discardPile.size();
        Drag(w, SlotPoint(2), PilePoint(PILE_UPCARD));
        QVERIFY(w.Input().Dragging());
        Release(w, PilePoint(PILE_UPCARD));
        QVERIFY(!w.Input().Dragging());
        QCOMPARE(int(g.GetPhase()), phase);
        QCOMPARE(g.discardPile.size(), pile);
        QCOMPARE(g.discardPile.back(), upcard);
        QCOMPARE(g.players[0].slots[2].card, card);
        QCOMPARE(g.players[0].slots[10].present, FLAG_NO);
        QCOMPARE(g.FirstRaisedSlot(), kNoSlot);  // as before the drag
        QCOMPARE(w.Status().PaneText(0), QString("Take a card first; then discard."));
    }

    // The upcard just taken cannot be discarded: the drag puts it back and
    // the status bar says why, for three seconds.
    void refusedDiscardGoesBackWithAReason() {
        TableWindow& w = side_->window;
        GameState& g = side_->game;
        DealSeeded(*side_, 3, PhaseDraw);
        Click(w, PilePoint(PILE_UPCARD));
        QCOMPARE(g.GetPhase(), std::uint8_t(PhaseDiscard));
        const CardCode taken = g.players[0].slots[10].card;
        Drag(w, Point{kHandLeft + kCardSpacing * 10 + 30, kLocalHandTop + 40}, PilePoint(PILE_UPCARD));
        Release(w, PilePoint(PILE_UPCARD));
        QCOMPARE(g.players[0].slots[10].card, taken);
        QCOMPARE(g.players[0].slots[10].present, FLAG_YES);
        QCOMPARE(g.FirstRaisedSlot(), kNoSlot);  // as before the drag
        QCOMPARE(g.GetPhase(), std::uint8_t(PhaseDiscard));
        QCOMPARE(w.Status().PaneText(0), QString("You cannot discard the upcard you have just taken."));
        world_->RunFor(TableStatusBar::kRefusalMs + 10);
        QCOMPARE(w.Status().PaneText(0), QString("Please knock or discard a card"));
    }

    // The refusals of the click rules, by mouse and by key.
    void refusalsExplainThemselves() {
        TableWindow& w = side_->window;
        GameState& g = side_->game;
        DealSeeded(*side_, 3, PhaseDraw);
        Click(w, PilePoint(PILE_STOCK));
        // A knock without a selected card.
        w.Input().ClickTable(PilePoint(PILE_KNOCK).x, PilePoint(PILE_KNOCK).y);
        QCOMPARE(w.Status().PaneText(0), QString("Select the card to knock with first."));
        // A knock above the maximum.
        g.maxKnock = 10;
        int slot = -1;
        for (int s = 0; s < kHandSlots && slot < 0; ++s)
            if (g.EvaluateHand(0, std::uint8_t(s)) > 10) slot = s;
        QVERIFY(slot >= 0);
        const int points = g.EvaluateHand(0, std::uint8_t(slot));
        Click(w, SlotPoint(slot));
        Key(w, Qt::Key_K);
        QCOMPARE(w.Status().PaneText(0),
                 QString("Knocking needs 10 or fewer unmatched points; you have %1.").arg(points));
        QCOMPARE(g.GetPhase(), std::uint8_t(PhaseDiscard));
        // The stock clicked out of turn.
        Key(w, Qt::Key_S);
        QCOMPARE(w.Status().PaneText(0), QString("You have taken your card; please knock or discard."));
        world_->RunFor(TableStatusBar::kRefusalMs + 10);
        QCOMPARE(w.Status().PaneText(0), QString("Please knock or discard a card"));
        w.Session().Flow().SetPhase(PhaseOpponent);
        w.Input().ClickTable(PilePoint(PILE_UPCARD).x, PilePoint(PILE_UPCARD).y);
        QCOMPARE(w.Status().PaneText(0), QString("It is Boris's turn; please wait."));
    }

    void dragWithinTheHandRearranges() {
        TableWindow& w = side_->window;
        GameState& g = side_->game;
        DealSeeded(*side_, 5, PhaseOpponent);
        CardCode before[10];
        for (int s = 0; s < 10; ++s) before[s] = g.players[0].slots[s].card;
        // Slot 1 dropped on slot 3: A C D B E, as the click rule does.
        Drag(w, SlotPoint(1), SlotPoint(3));
        Release(w, SlotPoint(3));
        QCOMPARE(g.players[0].slots[0].card, before[0]);
        QCOMPARE(g.players[0].slots[1].card, before[2]);
        QCOMPARE(g.players[0].slots[2].card, before[3]);
        QCOMPARE(g.players[0].slots[3].card, before[1]);
        QCOMPARE(g.players[0].slots[4].card, before[4]);
        QCOMPARE(g.FirstRaisedSlot(), kNoSlot);
        // Dropped on the card left of it, elsewhere, or Escape: back.
        for (int way = 0; way < 3; ++way) {
            Drag(w, SlotPoint(4), way == 0 ? SlotPoint(3) : Point{40, 40});
            if (way == 2) {
                Key(w, Qt::Key_Escape);
                QVERIFY(!w.Input().Dragging());
            }
            Release(w, way == 0 ? SlotPoint(3) : Point{40, 40});
            QCOMPARE(g.players[0].slots[4].card, before[4]);
            QCOMPARE(g.FirstRaisedSlot(), kNoSlot);
        }
        // A release this window never saw: the next move without the button
        // puts the card back.
        Drag(w, SlotPoint(4), Point{40, 40});
        QVERIFY(w.Input().Dragging());
        {
            const QPoint at = ViewPoint(w, Point{50, 50});
            QMouseEvent move(QEvent::MouseMove, at, w.View()->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                             Qt::NoModifier);
            QApplication::sendEvent(w.View(), &move);
        }
        QVERIFY(!w.Input().Dragging());
        QCOMPARE(g.players[0].slots[4].card, before[4]);
        QCOMPARE(g.FirstRaisedSlot(), kNoSlot);
        // A press and release without moving is the click: it selects.
        Press(w, SlotPoint(6));
        QCOMPARE(g.FirstRaisedSlot(), kNoSlot);
        Release(w, SlotPoint(6));
        QCOMPARE(int(g.FirstRaisedSlot()), 6);
    }

    void dragFromAPileToTheHandTakes_data() {
        QTest::addColumn<int>("pile");
        QTest::addColumn<int>("phase");
        QTest::addColumn<bool>("taken");
        QTest::newRow("stock in a draw") << int(PILE_STOCK) << int(PhaseDraw) << true;
        QTest::newRow("upcard in a draw") << int(PILE_UPCARD) << int(PhaseDraw) << true;
        QTest::newRow("upcard on the first turn") << int(PILE_UPCARD) << int(PhaseUpcardFirst) << true;
        QTest::newRow("stock on the first turn") << int(PILE_STOCK) << int(PhaseUpcardFirst) << false;
    }
    void dragFromAPileToTheHandTakes() {
        QFETCH(int, pile);
        QFETCH(int, phase);
        QFETCH(bool, taken);
        TableWindow& w = side_->window;
        GameState& g = side_->game;
        DealSeeded(*side_, 9, std::uint8_t(phase));
        const CardCode top = g.discardPile.back();
        Drag(w, PilePoint(pile), SlotPoint(4));
        Release(w, SlotPoint(4));
        QCOMPARE(g.players[0].slots[10].present == FLAG_YES, taken);
        QCOMPARE(g.GetPhase(), std::uint8_t(taken ? PhaseDiscard : phase));
        if (taken && pile == PILE_UPCARD) QCOMPARE(g.players[0].slots[10].card, top);
        // A drop off the hand takes nothing.
        if (taken) return;
        Drag(w, PilePoint(PILE_UPCARD), Point{20, 200});
        Release(w, Point{20, 200});
        QCOMPARE(g.players[0].slots[10].present == FLAG_YES, false);
    }

    void keyboardPlay() {
        TableWindow& w = side_->window;
        GameState& g = side_->game;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        DealSeeded(*side_, 11, PhaseUpcardFirst);
        w.Prompts().playSound = [](const QString&) {};
        QVERIFY(w.View()->hasFocus() || w.View()->focusPolicy() == Qt::StrongFocus);
        QVERIFY(!w.Input().FocusMarkShown());
        // The yellow band inside the black one.
        const QPoint markAt = w.Zoom().Viewport().FromTable(QPoint(kHandLeft, kLocalHandTop + 40)) +
                              QPoint(TableRenderer::FocusBandWidth(w.Zoom().Scale()), 0);
        QVERIFY(ViewPixel(w.View()->grab().toImage(), markAt) != TableRenderer::kFocusYellow);
        Key(w, Qt::Key_Right);
        QVERIFY(w.Input().FocusMarkShown());
        QCOMPARE(w.Input().FocusSlot(), 0);
        QCOMPARE(ViewPixel(w.View()->grab().toImage(), markAt), TableRenderer::kFocusYellow);
        Key(w, Qt::Key_End);
        QCOMPARE(w.Input().FocusSlot(), 9);
        Key(w, Qt::Key_Left);
        QCOMPARE(w.Input().FocusSlot(), 8);
        Key(w, Qt::Key_Home);
        QCOMPARE(w.Input().FocusSlot(), 0);
        // Space selects and unselects the focused card.
        Key(w, Qt::Key_Space);
        QCOMPARE(int(g.FirstRaisedSlot()), 0);
        Key(w, Qt::Key_Space);
        QCOMPARE(g.FirstRaisedSlot(), kNoSlot);
        // P passes while the Pass button shows.
        Key(w, Qt::Key_P);  // not shown: nothing happens
        QCOMPARE(g.GetPhase(), std::uint8_t(PhaseUpcardFirst));
        w.PassButton()->show();
        Key(w, Qt::Key_P);
        QCOMPARE(g.GetPhase(), std::uint8_t(PhaseOpponent));
        // U takes the upcard, D discards the selected card.
        w.Session().Flow().SetPhase(PhaseUpcardSecond);
        Key(w, Qt::Key_U);
        QCOMPARE(g.GetPhase(), std::uint8_t(PhaseDiscard));
        Key(w, Qt::Key_Home);
        Key(w, Qt::Key_Right);
        Key(w, Qt::Key_Space);
        const CardCode chosen = g.players[0].slots[1].card;
        Key(w, Qt::Key_D);
        QCOMPARE(g.discardPile.back(), chosen);
        QCOMPARE(g.GetPhase(), std::uint8_t(PhaseOpponent));
        // S takes from the stock in a draw.
        w.Session().Flow().SetPhase(PhaseDraw);
        Key(w, Qt::Key_S);
        QCOMPARE(g.GetPhase(), std::uint8_t(PhaseDiscard));
        // Return discards the selected card too.
        Key(w, Qt::Key_Home);
        Key(w, Qt::Key_Space);
        const CardCode first = g.players[0].slots[0].card;
        Key(w, Qt::Key_Return);
        QCOMPARE(g.discardPile.back(), first);
        // The mouse hides the mark again.
        QTest::mouseClick(w.View(), Qt::LeftButton, Qt::NoModifier, ViewPoint(w, Point{20, 20}));
        QVERIFY(!w.Input().FocusMarkShown());
    }

    // While the Score dialog of a knocked hand is open, both hands lie grouped
    // into their melds with the unmatched cards framed after a gap, and the
    // unmatched points stand under the names.
    void handEndIsReadable() {
        TableWindow& w = side_->window;
        GameState& g = side_->game;
        DealSeeded(*side_, 4, PhaseDiscard);
        g.maxKnock = 10;
        // Anna: A-2-3 of spades, three sevens, J-Q-K of diamonds, the five of
        // clubs unmatched, and the nine of hearts to knock with.
        const CardCode mine[11] = {MakeCard(7, 3), MakeCard(1, 0),  MakeCard(12, 2), MakeCard(5, 1),
                                   MakeCard(2, 0), MakeCard(7, 2),  MakeCard(13, 2), MakeCard(3, 0),
                                   MakeCard(7, 1), MakeCard(11, 2), MakeCard(9, 3)};
        for (int s = 0; s < 11; ++s) {
            g.players[0].slots[s].card = mine[s];
            g.players[0].slots[s].present = FLAG_YES;
        }
        w.Redraw();
        bool checked = false;
        w.Prompts().showScore = [&] {
            checked = true;
            QVERIFY(w.Renderer().HandEndShown());
            const TableRenderer::HandEndLayout& local = w.Renderer().HandEnd(0);
            QCOMPARE(local.points, 5);
            QCOMPARE(int(local.cards.size()), 10);
            // Three melds of three and the unmatched five, left to right.
            const int x0 = local.cards[0].x;
            const int expected[10] = {0, 25, 50, 131, 156, 181, 262, 287, 312, 403};
            for (int i = 0; i < 10; ++i) QCOMPARE(local.cards[i].x - x0, expected[i]);
            QCOMPARE(g.players[0].slots[local.cards[9].slot].card, MakeCard(5, 1));
            QVERIFY(local.unmatched.contains(QPoint(x0 + 403 + 30, kLocalHandTop + 40)));
            QVERIFY(x0 + 403 + kCardWidth <= 600);  // all on the table
            QCOMPARE(w.Renderer().HandEnd(1).points, int(g.EvaluateHand(1, kNoSlot)));
            QCOMPARE(int(w.Renderer().HandEnd(1).cards.size()), 10);
            // The frame and the points are drawn.
            const QImage& image = w.Renderer().Image();
            const qreal r = image.devicePixelRatio();
            const QRect frame = local.unmatched;
            QCOMPARE(QColor(image.pixel(int((frame.left() + 1) * r), int((frame.top() + 40) * r))),
                     QColor(255, 80, 40));
            bool text = false;
            for (int y = 256 + 14; y < 256 + 28 && !text; ++y)
                for (int x = 5; x < 90 && !text; ++x)
                    text = image.pixel(int(x * r), int(y * r)) == qRgb(255, 255, 255);
            QVERIFY(text);
            QVERIFY(w.Recorder().LastOutcomeText().startsWith("Anna knocked with 5"));
            QVERIFY(image.save(ScreenshotDir() + "/hand-end.png"));
        };
        Click(w, SlotPoint(10));
        QCOMPARE(int(g.FirstRaisedSlot()), 10);
        Click(w, PilePoint(PILE_KNOCK));
        QVERIFY(checked);
        QVERIFY(!w.Renderer().HandEndShown());
    }

    // The Score dialog's line on the last hand.
    void lastHandLine_data() {
        QTest::addColumn<int>("knocker");
        QTest::addColumn<int>("mine");
        QTest::addColumn<int>("theirs");
        QTest::addColumn<bool>("matchEnd");
        QTest::addColumn<QString>("text");
        QTest::newRow("knock") << 0 << 5 << 19 << false << "Anna knocked with 5: Anna scores 14.";
        QTest::newRow("gin") << 0 << 0 << 30 << false << "Anna went gin: Anna scores 55 (30 + 25 gin bonus).";
        QTest::newRow("undercut")
            << 0 << 8 << 3 << false
            << "Anna knocked with 8, Boris undercut with 3: Boris scores 30 (5 + 25 undercut bonus).";
        QTest::newRow("equal counts")
            << 1 << 6 << 6 << false << "Boris knocked with 6, Anna undercut with 6: no points.";
        QTest::newRow("match end")
            << 1 << 12 << 2 << true
            << "Boris knocked with 2: Boris scores 10. Match to Boris: 100 match bonus; 25 per "
               "hand won: Anna 25, Boris 75.";
    }
    void lastHandLine() {
        QFETCH(int, knocker);
        QFETCH(int, mine);
        QFETCH(int, theirs);
        QFETCH(bool, matchEnd);
        QFETCH(QString, text);
        HandOutcome o;
        o.knocker = knocker;
        o.unmatched[0] = mine;
        o.unmatched[1] = theirs;
        const HandWin win = WinOfHand(mine, theirs, knocker);
        o.winner = win.winner;
        o.points = win.points;
        o.gin = o.unmatched[knocker] == 0;
        o.undercut = win.winner != knocker;
        if (matchEnd) {
            o.matchWinner = 1;
            o.matchBonus = 100;
            o.handBonus[0] = 25;
            o.handBonus[1] = 75;
        }
        const QString names[2] = {"Anna", "Boris"};
        QCOMPARE(DescribeOutcome(o, names), text);
    }

    // The Score dialog's place: beside the window, below it, or between the hands.
    void scoreDialogBesideTheHands_data() {
        QTest::addColumn<QRect>("window");
        QTest::addColumn<QPoint>("expected");
        QTest::newRow("room on the right") << QRect(100, 100, 600, 440) << QPoint(707, 220);
        QTest::newRow("room on the left only") << QRect(1300, 100, 600, 440) << QPoint(1042, 220);
        QTest::newRow("room below only") << QRect(0, 0, 1920, 440) << QPoint(835, 447);
        // Kept on the screen at its right edge, between the hands.
        QTest::newRow("no room around") << QRect(0, 0, 1920, 1080) << QPoint(1670, 440);
        // A screen no larger than the window: below the opponent's hand.
        QTest::newRow("screen of the window's size") << QRect(0, 0, 600, 440) << QPoint(175, 121);
    }
    void scoreDialogBesideTheHands() {
        QFETCH(QRect, window);
        QFETCH(QPoint, expected);
        const QRect screen = window.width() == 600 && window.left() == 0 ? window : QRect(0, 0, 1920, 1080);
        // The hands of a table at the window's top left, under a 20-pixel title.
        const QRect hands[2] = {QRect(window.left(), window.top() + 20 + 281, window.width(), 96),
                                QRect(window.left(), window.top() + 20 + 5, window.width(), 96)};
        const QSize dialog(250, 200);
        const QPoint at = PlaceBesideHands(screen, window, hands, dialog);
        QCOMPARE(at, expected);
        const QRect placed(at, dialog);
        QVERIFY(screen.contains(placed));
        QVERIFY(!placed.intersects(hands[1]));
        if (screen != window) QVERIFY(!placed.intersects(hands[0]));
    }

    // Where the chat opens: beside the window when there is room, else clear
    // of the piles and hands, never over them when the screen allows it.
    void chatBesideTheTable_data() {
        QTest::addColumn<QRect>("window");
        QTest::addColumn<QRect>("playArea");
        QTest::addColumn<QPoint>("expected");
        QTest::newRow("room on the right")
            << QRect(100, 100, 600, 440) << QRect(250, 120, 380, 390) << QPoint(707, 220);
        QTest::newRow("room below only")
            << QRect(0, 0, 1920, 700) << QRect(600, 20, 700, 600) << QPoint(835, 707);
        // A maximised window: at the screen's right edge, clear of the play
        // area, or at its bottom edge.
        QTest::newRow("maximised") << QRect(0, 0, 1920, 1080) << QRect(500, 100, 900, 880)
                                   << QPoint(1670, 440);
        QTest::newRow("maximised, wide play area")
            << QRect(0, 0, 1920, 1080) << QRect(0, 300, 1920, 500) << QPoint(835, 880);
        // Nowhere clear: the bottom right corner.
        QTest::newRow("play area everywhere")
            << QRect(0, 0, 1920, 1080) << QRect(0, 0, 1920, 1080) << QPoint(1670, 880);
    }
    void chatBesideTheTable() {
        QFETCH(QRect, window);
        QFETCH(QRect, playArea);
        QFETCH(QPoint, expected);
        const QRect screen(0, 0, 1920, 1080);
        const QSize dialog(250, 200);
        const QPoint at = PlaceBesideTable(screen, window, playArea, dialog);
        QCOMPARE(at, expected);
        QVERIFY(screen.contains(QRect(at, dialog)));
        if (playArea != screen) QVERIFY(!QRect(at, dialog).intersects(playArea));
    }
};

QTEST_MAIN(TableInputTest)
#include "TableInputTest.moc"
