// What assistive technology reads from the painted table, through Qt's
// accessibility interface: the table, each card and pile with its name,
// place and state, the Pass button, and the events when the keyboard's
// focus or the selection moves.
#include <QAccessible>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QtTest>

#include "TableTestSupport.h"
#include "client/TableAccessible.h"
#include "client/TableWindow.h"

using namespace gin;
using namespace gin::test;

namespace {

struct Seen {
    QAccessibleInterface* target;
    QAccessible::Event type;
};
std::vector<Seen> gEvents;

void Record(QAccessibleEvent* event) {
    gEvents.push_back(Seen{event->accessibleInterface(), event->type()});
}

bool SawEvent(QAccessibleInterface* target, QAccessible::Event type) {
    for (const Seen& e : gEvents)
        if (e.target == target && e.type == type) return true;
    return false;
}

QRgb ViewPixel(const QImage& shot, QPoint p) {
    const qreal dpr = shot.devicePixelRatio();
    return shot.pixel(int(p.x() * dpr), int(p.y() * dpr)) & 0xffffff;
}

// How many view pixels in a row, from `from` in steps of `step`, are `color`.
int RunOf(const QImage& shot, QPoint from, QPoint step, QRgb color) {
    int n = 0;
    for (QPoint at = from; ViewPixel(shot, at) == (color & 0xffffff) && n < 100; at += step) ++n;
    return n;
}

QRect OnScreen(TableWindow& w, Rect r) {
    return QRect(
        w.View()->mapToGlobal(w.Zoom().Viewport().FromTable(QPoint(r.left, r.top))),
        w.View()->mapToGlobal(w.Zoom().Viewport().FromTable(QPoint(r.right, r.bottom)) - QPoint(1, 1)));
}

}  // namespace

class TableAccessibleTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    std::unique_ptr<sim::SimWorld> world_;
    std::unique_ptr<Side> side_;

  private Q_SLOTS:
    void initTestCase() {
        // The offscreen platform has no accessibility bridge to activate.
        SetTableAccessibilityListener(Record);
    }
    void init() {
        gEvents.clear();
        world_ = std::make_unique<sim::SimWorld>(1);
        side_ = std::make_unique<Side>(*world_, "10.0.0.1", dir_.filePath("gin.conf"));
        side_->window.Renderer().LoadPictures();
        GameState& g = side_->game;
        g.players[0].name = "Anna";
        g.players[1].name = "Boris";
        g.nextHandFirst = 0;
        g.ResetHand();
        g.ShuffleWithSeed(11);
        g.DealHand();
        side_->window.Session().Flow().SetPhase(PhaseUpcardFirst);
        side_->window.Redraw();
        side_->window.Prompts().playSound = [](const QString&) {};
    }
    void cleanup() {
        side_.reset();
        world_.reset();
        QFile::remove(dir_.filePath("gin.conf"));
    }

    void spokenNames() {
        QCOMPARE(SpokenCardName(MakeCard(7, kHearts)), QStringLiteral("Seven of hearts"));
        QCOMPARE(SpokenCardName(MakeCard(1, kSpades)), QStringLiteral("Ace of spades"));
        QCOMPARE(SpokenCardName(MakeCard(13, kClubs)), QStringLiteral("King of clubs"));
        QCOMPARE(SpokenCardName(MakeCard(10, kDiamonds)), QStringLiteral("Ten of diamonds"));
        QCOMPARE(SpokenCardName(kNoCard), QStringLiteral("Face-down card"));
    }

    // The table, its cards, piles and the Pass button, with names, places and
    // states, at the table's own size and at twice it.
    void tableReadsAsItShows_data() {
        QTest::addColumn<int>("zoom");
        QTest::newRow("100%") << int(CMD_ZOOM_100);
        QTest::newRow("200%") << int(CMD_ZOOM_200);
    }
    void tableReadsAsItShows() {
        QFETCH(int, zoom);
        TableWindow& w = side_->window;
        GameState& g = side_->game;
        w.RunCommand(zoom);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QAccessibleInterface* table = QAccessible::queryAccessibleInterface(w.View());
        QVERIFY(table);
        QCOMPARE(table->text(QAccessible::Name), QStringLiteral("Card table"));
        QVERIFY(table->text(QAccessible::Description).contains(QStringLiteral("Space selects")));
        // Ten cards each, three piles; the hidden Pass button is not read.
        QCOMPARE(table->childCount(), 23);
        for (int slot = 0; slot < kHandCards; ++slot) {
            QAccessibleInterface* own = table->child(slot);
            QCOMPARE(own->text(QAccessible::Name), SpokenCardName(g.players[0].slots[slot].card));
            QCOMPARE(own->parent(), table);
            QCOMPARE(table->indexOfChild(own), slot);
            QVERIFY(own->state().focusable && own->state().selectable && !own->state().selected);
            // The part of the card that shows; the last card shows whole.
            Rect shown = SlotRect(0, slot);
            if (slot + 1 < kHandCards) shown.right = SlotRect(0, slot + 1).left;
            QCOMPARE(own->rect(), OnScreen(w, shown));
            QCOMPARE(table->childAt(own->rect().center().x(), own->rect().center().y()), own);
            QAccessibleInterface* theirs = table->child(kHandCards + slot);
            QCOMPARE(theirs->text(QAccessible::Name), QStringLiteral("Face-down card"));
            QVERIFY(!theirs->state().focusable);
        }
        QAccessibleInterface* knock = table->child(20);
        QAccessibleInterface* stock = table->child(21);
        QAccessibleInterface* discard = table->child(22);
        QCOMPARE(knock->text(QAccessible::Name), QStringLiteral("Knock pile, empty"));
        QCOMPARE(stock->text(QAccessible::Name), QStringLiteral("Stock"));
        QCOMPARE(discard->text(QAccessible::Name),
                 QStringLiteral("Discard pile, %1").arg(SpokenCardName(g.piles[PILE_UPCARD].card)));
        QCOMPARE(stock->rect(), OnScreen(w, PileRect(PILE_STOCK)));
        QVERIFY(!discard->text(QAccessible::Description).isEmpty());

        // Selected with the mouse: the name says so.
        QTest::mouseClick(w.View(), Qt::LeftButton, Qt::NoModifier,
                          w.Zoom().Viewport().FromTable(QPoint(SlotPoint(3).x, SlotPoint(3).y)));
        QCOMPARE(int(g.FirstRaisedSlot()), 3);
        QCOMPARE(table->child(3)->text(QAccessible::Name),
                 SpokenCardName(g.players[0].slots[3].card) + QStringLiteral(", selected"));
        QVERIFY(table->child(3)->state().selected);
        QVERIFY(SawEvent(table->child(3), QAccessible::SelectionAdd));

        // The Pass button, when it shows, is read after the piles.
        w.PassButton()->show();
        QCOMPARE(table->childCount(), 24);
        QAccessibleInterface* pass = table->child(23);
        QCOMPARE(pass->object(), w.PassButton());
        QCOMPARE(pass->text(QAccessible::Name), QStringLiteral("Pass"));
        QVERIFY(!pass->text(QAccessible::Description).isEmpty());
        QCOMPARE(table->childAt(pass->rect().center().x(), pass->rect().center().y()), pass);
    }

    // The keyboard's focus mark at the smallest table, its own size and twice
    // it: a black band and a yellow one inside it, each at least 3 pixels of
    // the view on every side of the part of the card that shows.
    void focusMarkAtEverySize_data() {
        QTest::addColumn<int>("percent");
        QTest::newRow("75%") << 75;
        QTest::newRow("100%") << 100;
        QTest::newRow("200%") << 200;
    }
    void focusMarkAtEverySize() {
        QFETCH(int, percent);
        TableWindow& w = side_->window;
        if (percent == 200) w.RunCommand(CMD_ZOOM_200);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        if (percent == 75) {
            w.resize(300, 200);
            QTRY_COMPARE(w.Zoom().Scale(), 0.75);
        }
        QCOMPARE(qRound(w.Zoom().Scale() * 100), percent);
        w.View()->setFocus();
        QTest::keyClick(w.View(), Qt::Key_Home);
        QTest::keyClick(w.View(), Qt::Key_Right);  // slot 1: a card covered by the next one
        QCOMPARE(w.Input().FocusSlot(), 1);
        const QImage shot = w.View()->grab().toImage();
        QDir().mkpath(QStringLiteral(GIN_SCREENSHOT_DIR));
        shot.save(QStringLiteral(GIN_SCREENSHOT_DIR "/focus-mark-%1.png").arg(percent));
        const Rect s = SlotRect(0, 1);
        const QPoint topLeft = w.Zoom().Viewport().FromTable(QPoint(s.left, s.top));
        QPoint bottomRight =
            w.Zoom().Viewport().FromTable(QPoint(SlotRect(0, 2).left, s.bottom)) - QPoint(1, 1);
        // At 75 % the table is 282.75 pixels tall: the view shows all but its last row.
        const int cut = std::max(0, bottomRight.y() - (w.View()->height() - 1));
        bottomRight.ry() -= cut;
        const int midY = (topLeft.y() + bottomRight.y()) / 2;
        const int midX = (topLeft.x() + bottomRight.x()) / 2;
        const QRgb yellow = TableRenderer::kFocusYellow;
        struct Edge {
            QPoint from;
            QPoint inward;
            int cut = 0;
        };
        for (const Edge& e : {Edge{QPoint(topLeft.x(), midY), QPoint(1, 0)},
                              Edge{QPoint(bottomRight.x(), midY), QPoint(-1, 0)},
                              Edge{QPoint(midX, topLeft.y()), QPoint(0, 1)},
                              Edge{QPoint(midX, bottomRight.y()), QPoint(0, -1), cut}}) {
            const int black = RunOf(shot, e.from, e.inward, qRgb(0, 0, 0));
            QVERIFY2(black + e.cut >= 3, qPrintable(QStringLiteral("black band %1 px from %2,%3")
                                                        .arg(black)
                                                        .arg(e.from.x())
                                                        .arg(e.from.y())));
            const int inner = RunOf(shot, e.from + e.inward * black, e.inward, yellow);
            QVERIFY2(inner >= 3, qPrintable(QStringLiteral("yellow band %1 px").arg(inner)));
        }
        // Without the keyboard the mark goes.
        QTest::mouseClick(w.View(), Qt::LeftButton, Qt::NoModifier,
                          w.Zoom().Viewport().FromTable(QPoint(20, 20)));
        QCOMPARE(
            RunOf(w.View()->grab().toImage(), QPoint(topLeft.x(), midY), QPoint(1, 0), qRgb(0, 0, 0)) < 3 ||
                ViewPixel(w.View()->grab().toImage(), QPoint(topLeft.x() + 4, midY)) != (yellow & 0xffffff),
            true);
    }

    // The keyboard reaches every menu, and the buttons on the table, which
    // take no focus, have keys (P passes; Escape cancels a wait).
    void keyboardReachesEveryControl() {
        TableWindow& w = side_->window;
        // The menus by their mnemonics (Alt and the letter), each its own.
        QSet<QChar> bar;
        for (QAction* top : w.menuBar()->actions()) {
            QVERIFY(top->menu());
            const QString text = top->text();
            const int amp = text.indexOf(QLatin1Char('&'));
            QVERIFY2(amp >= 0 && amp + 1 < text.size(), qPrintable(text));
            const QChar key = text.at(amp + 1).toLower();
            QVERIFY2(!bar.contains(key), qPrintable(text));
            bar.insert(key);
        }

        // A client waiting for its server: Escape is the Cancel button.
        Side client(*world_, "10.0.0.2", dir_.filePath("client.conf"));
        client.start = StartChoice{"Boris", MODE_JOIN, "10.0.0.77"};
        client.window.show();
        world_->RunFor(150);
        QVERIFY(client.window.Session().CancelButton()->isVisible());
        QCOMPARE(client.window.Session().StartsAsked(), 1);
        QVERIFY(!client.window.Session().CancelButton()->accessibleDescription().isEmpty());
        client.start = StartChoice{"Boris", MODE_SERVE, {}};  // the second time
        QTest::keyClick(client.window.View(), Qt::Key_Escape);
        world_->RunFor(10);
        QVERIFY(!client.window.Session().CancelButton()->isVisible());
        QCOMPARE(client.window.Session().StartsAsked(), 2);
    }

    // The keys move the focus through the hand: the focused card is the
    // table's focus child and each move and selection is announced.
    void keyboardFocusIsAnnounced() {
        TableWindow& w = side_->window;
        GameState& g = side_->game;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.View()->setFocus();
        QAccessibleInterface* table = QAccessible::queryAccessibleInterface(w.View());
        QVERIFY(table);
        QTest::keyClick(w.View(), Qt::Key_End);
        QAccessibleInterface* last = table->child(kHandCards - 1);
        QCOMPARE(table->focusChild(), last);
        QVERIFY(last->state().focused);
        QVERIFY(SawEvent(last, QAccessible::Focus));
        QTest::keyClick(w.View(), Qt::Key_Left);
        QAccessibleInterface* before = table->child(kHandCards - 2);
        QVERIFY(SawEvent(before, QAccessible::Focus));
        QVERIFY(!last->state().focused);
        gEvents.clear();
        QTest::keyClick(w.View(), Qt::Key_Space);
        QCOMPARE(int(g.FirstRaisedSlot()), kHandCards - 2);
        QVERIFY(SawEvent(before, QAccessible::SelectionAdd));
        QVERIFY(SawEvent(before, QAccessible::NameChanged));
        QVERIFY(before->text(QAccessible::Name).endsWith(QStringLiteral(", selected")));
        // The upcard taken: the hand reads eleven cards, the pile the card beneath.
        QTest::keyClick(w.View(), Qt::Key_U);
        QCOMPARE(g.GetPhase(), std::uint8_t(PhaseDiscard));
        QCOMPARE(table->childCount(), 24);
        QVERIFY(SawEvent(table, QAccessible::ObjectReorder));
    }
};

QTEST_MAIN(TableAccessibleTest)
#include "TableAccessibleTest.moc"
