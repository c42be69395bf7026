// The main window on its own: drawing, the status bar, the Pass button, the
// menus and their check marks, the mouse rules, the cursor and the movements.
// No opponent is connected; the window's NetLink has no peer, so what it
// sends goes nowhere.
#include <QAction>
#include <QActionGroup>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTimer>
#include <QtTest>

#include "TableTestSupport.h"
#include "client/CommandLine.h"
#include "client/TableWindow.h"
#include "client/dialogs/StartDialogs.h"

using namespace gin;
using namespace gin::test;

namespace {

// Pixel checks compare exactly, with no tolerance. qRgb gives an opaque value, alpha 255, so it
// equals what QImage::pixel returns for an opaque pixel. Change this together with the table
// colour, or the checks for bare table fail.
const QRgb kGreen = qRgb(0, 130, 0);

// Takes table positions at the table's own size and scales them by the image's pixel ratio, so one
// set of coordinates serves at any density: at ratio 2 the point (10, 10) reads device pixel (20,
// 20). The point must lie inside the 600 by 460 table image, because QImage::pixel gives no
// defined result outside it.
QRgb PixelAt(const TableWindow& w, int x, int y) {
    const QImage& image = w.Renderer().Image();
    const qreal dpr = image.devicePixelRatio();
    return image.pixel(int(x * dpr), int(y * dpr));
}

// Looks for one exact colour, which is how the tests find text without depending on the font: a
// stroke pixel in the full text colour is enough, while blended edge pixels do not count. It reads
// one device pixel for each logical position, so at ratio 2 it samples a quarter of the pixels.
bool AnyPixelIn(const TableWindow& w, QRect r, QRgb colour) {
    // QRect::bottom and QRect::right are the last row and column inside the rectangle, hence <=.
    // QRect(0, 0, 600, 377) is read for x from 0 to 599 and y from 0 to 376.
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (PixelAt(w, x, y) == colour) return true;
    return false;
}

// A meeting as the window sees it: what it was asked, and a failure to
// report when the test says so.
struct FakeMeeting : Meeting {
    void SetInvite(const std::string& value) override { invite = value; }
    std::string InviteCode() const override { return code; }
    const MeetingFailureReport& Failure() const override { return failure; }
    // Kept but not called by the fake itself: a test fills in `failure` and then calls `handler`,
    // which decides the moment at which the window learns of it.
    void SetFailureHandler(std::function<void()> h) override { handler = std::move(h); }
    std::string Route() const override { return {}; }
    std::string invite;
    std::string code;
    MeetingFailureReport failure;
    std::function<void()> handler;
};

// The start dialogs answer `first` once, then the player chooses "Exit";
// what each call was given is kept in `given`.
void AnswerStartOnce(Side& side, const StartChoice& first, std::vector<StartPrefill>& given) {
    // Replaces the answer that Side installed, so `side.start` no longer has a say. The handler
    // copies `first` but holds `given` by reference: the caller's vector has to live for as long
    // as the window may still open its start dialogs.
    side.window.Prompts().startDialogs = [&given,
                                          first](const StartPrefill& prefill) -> std::optional<StartChoice> {
        // The call is recorded before it is counted, so the size is 1 during the first call. The
        // vector must therefore start empty; with an entry already in it, `first` would not be
        // given at all.
        given.push_back(prefill);
        if (given.size() == 1) return first;
        return std::nullopt;
    };
}

// True when the window handed the start dialogs no answers in advance. The tests use it to see
// that a second round does not silently repeat the name, mode or address of the attempt that
// failed.
bool AsksEverything(const StartPrefill& p) {
    return !p.name && !p.mode && !p.address;
}

void SaveShot(TableWindow& w, const QString& name) {
    w.Redraw();
    const QPixmap shot = w.grab();
    const QString ratio =
        w.devicePixelRatioF() == 1.0 ? QString() : QString("@%1x").arg(w.devicePixelRatioF());
    QVERIFY(shot.save(ScreenshotDir() + "/" + name + ratio + ".png"));
}

}  // namespace

// Each test function, and each row of a data table, gets a new simulated world and one Side in it.
// A test brings the game to a state directly or lets the start-up run in simulated time, then
// clicks, runs a command or delivers a notification, and reads back the game, the panes, the
// pixels and what the Side's prompts recorded. Because Side sets the movement delay to 0, a
// click's effects can be checked as soon as the call returns; tests about timing set a delay
// themselves.
class TableWindowTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    // Declared before side_, because the Side is built on this world. Members are destroyed in
    // reverse order, so the Side goes first here too, as it does in cleanup.
    std::unique_ptr<sim::SimWorld> world_;
    std::unique_ptr<Side> side_;
    // Lent to a side; it outlives every side.
    std::unique_ptr<FakeMeeting> meeting_ = std::make_unique<FakeMeeting>();

  private Q_SLOTS:
    // QtTest calls this before every test function and again for every data row, so a test may
    // leave the game, the options and the simulated clock in any state.
    void init() {
        world_ = std::make_unique<sim::SimWorld>(7);
        side_ = std::make_unique<Side>(*world_, "10.0.0.1", dir_.filePath("gin.conf"));
        // Has to follow the construction of the Side, whose constructor installs SimplePicture as
        // the source of the card pictures. The colours the pixel tests expect, (250, 250, 235) for
        // a face and (20, 40, 160) for a back, are those of SimplePicture. Tests that build their
        // own Side skip this step and check no card colours.
        side_->window.Renderer().LoadPictures();
    }
    void cleanup() {
        // The Side goes before the things it uses: it was built on the world and may have been
        // lent the meeting. Only then is the meeting emptied and the world destroyed.
        side_.reset();
        *meeting_ = FakeMeeting{};
        world_.reset();
        // The settings file lives in a directory shared by the whole run. Left in place, one
        // test's card back, level or window size would become the next test's starting values.
        QFile::remove(dir_.filePath("gin.conf"));
    }

    void windowLayout() {
        TableWindow& w = side_->window;
        QCOMPARE(w.windowTitle(), QString("Crestwell"));
        // The table image has the screen's pixel density; positions stay logical.
        const qreal dpr = w.devicePixelRatioF();
        // The image is 460 high, while the view below is 377 high: the view shows the upper part
        // of what the renderer keeps.
        QCOMPARE(w.Renderer().Image().size(), QSize(600, 460) * dpr);
        QCOMPARE(w.Renderer().Image().devicePixelRatio(), dpr);
        // Ties the test run to its environment: a pixel ratio other than 1 is expected exactly
        // when QT_SCALE_FACTOR is set. A run with the variable set to 1, or on a dense screen
        // without it, fails here.
        QCOMPARE(qEnvironmentVariableIsSet("QT_SCALE_FACTOR"), dpr != 1.0);
        QCOMPARE(w.View()->size(), QSize(600, 377));
        QCOMPARE(w.width(), 600);
        // Resizable; until shown, never smaller than the table at its own size.
        QCOMPARE(w.minimumSize().width(), 600);
        QVERIFY(w.maximumSize().width() > 600);
        QCOMPARE(w.Zoom().Scale(), 1.0);
        QCOMPARE(w.Status().PaneText(0), QString("Please wait for connection..."));
        QVERIFY(!w.PassVisible());
        QCOMPARE(w.PassButton()->geometry(), QRect(500, 281, 40, 20));
        QCOMPARE(w.PassButton()->text(), QString("Pass"));
        // Until the first hand the table is plain green.
        QVERIFY(!AnyPixelIn(w, QRect(0, 0, 600, 377), qRgb(0, 0, 0)));
        QCOMPARE(PixelAt(w, 10, 10), kGreen);
    }

    void emptyTableShowsPileOutlinesAndLabels() {
        TableWindow& w = side_->window;
        // Before the first hand the table is plain green, as windowLayout checks. Resetting the
        // hand is what brings the pile outlines and labels into the drawing, even though no card
        // has been dealt.
        side_->game.ResetHand();
        w.Redraw();
        QCOMPARE(PixelAt(w, 152 + 35, 143), qRgb(0, 0, 0));  // top edge of the knock pile's outline
        QCOMPARE(PixelAt(w, 152 + 35, 143 + 10), kGreen);    // inside: green
        for (int pile = 0; pile < 3; ++pile)                 // a label in the middle of each box
            QVERIFY(AnyPixelIn(w, QRect(kPileLeft[pile] + 10, kPileTop + 40, 50, 16), qRgb(0, 0, 0)));
        SaveShot(w, "table-empty");
    }

    void dealtTablePixels() {
        TableWindow& w = side_->window;
        // The fixed seed gives the same deal on each run. The colours checked below do not depend
        // on which cards came up, since SimplePicture paints every face alike apart from its
        // number.
        DealSeeded(*side_, 42, PhaseDraw);
        // Local slot 0: white card frame below the picture (rows y+94), the
        // picture itself at (x + 1, y + 2).
        QCOMPARE(PixelAt(w, 152 + 10, 281 + 94), qRgb(255, 255, 255));
        // The picture starts at (153, 283), so this point is its pixel (9, 48). That lies below
        // the number, which is written in rows 2 to 17, and inside the 25 points of a card that
        // its right neighbour leaves uncovered.
        QCOMPARE(PixelAt(w, 152 + 10, 281 + 50), qRgb(250, 250, 235));
        // The opponent's hand shows backs.
        QCOMPARE(PixelAt(w, 152 + 10, 5 + 50), qRgb(20, 40, 160));
        // The stock shows a back, the discard pile a face.
        QCOMPARE(PixelAt(w, 265 + 35, 143 + 50), qRgb(20, 40, 160));
        QCOMPARE(PixelAt(w, 378 + 50, 143 + 50), qRgb(250, 250, 235));
        // The local player's name is yellow while it is his turn, the opponent's black.
        QVERIFY(AnyPixelIn(w, QRect(5, 256, 60, 16), qRgb(255, 255, 0)));
        // Both halves are needed: the absence of yellow alone would also hold if the opponent's
        // name were not drawn, so the next check looks for it in black.
        QVERIFY(!AnyPixelIn(w, QRect(5, 126, 60, 16), qRgb(255, 255, 0)));
        QVERIFY(AnyPixelIn(w, QRect(5, 126, 60, 16), qRgb(0, 0, 0)));
        SaveShot(w, "table-dealt");

        // A selected card is drawn inverted.
        Click(w, SlotPoint(3));
        QCOMPARE(side_->game.players[0].slots[3].raised, FLAG_YES);
        // Slot 3 starts at 152 + 3 * 25 = 227. Inverting takes each channel from 255, so the white
        // frame turns black, and the face (250, 250, 235) becomes (5, 5, 20) in the next check.
        QCOMPARE(PixelAt(w, 152 + 75 + 10, 281 + 94), qRgb(0, 0, 0));
        QCOMPARE(PixelAt(w, 152 + 75 + 10, 281 + 50), qRgb(5, 5, 20));
        SaveShot(w, "table-selected");

        // End of hand: the opponent's cards face up.
        side_->game.players[1].faceUp = FLAG_YES;
        // Passing the turn moves the yellow from the local name to the opponent's. The faceUp flag
        // was written straight into the game, so the table is redrawn explicitly before its pixels
        // are read.
        w.Session().Flow().SetPhase(PhaseOpponent);
        w.Redraw();
        QCOMPARE(PixelAt(w, 152 + 10, 5 + 50), qRgb(250, 250, 235));
        QVERIFY(AnyPixelIn(w, QRect(5, 126, 60, 16), qRgb(255, 255, 0)));
        SaveShot(w, "table-revealed");
    }

    // The first start's table size: the largest that leaves room on the screen.
    void firstStartTakesTheLargestTableThatFits() {
        // The last two rows fix the upper end: 1920 by 1040 already gives 200 percent, and a
        // screen about twice as large gives no more. At 150 percent the table is 900 wide, which
        // would fit the widths 1024 and 1280, so it is the height that holds those two rows at
        // 125.
        const struct {
            QSize available;
            int percent;
        } cases[] = {{{800, 600}, 100},  {{1024, 738}, 125},  {{1280, 770}, 125},
                     {{1600, 860}, 150}, {{1920, 1040}, 200}, {{3840, 2120}, 200}};
        for (const auto& c : cases) QCOMPARE(LargestFittingZoom(c.available), c.percent);
    }

    // Once shown, the window may be made smaller than the table's own size,
    // down to three quarters of it; it comes back where and as large as it
    // was closed.
    void windowShrinksToThreeQuartersAndIsRemembered() {
        TableWindow& w = side_->window;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // Three quarters of the table's own width: 600 * 0.75 = 450. Before the window was shown
        // the minimum was still 600, as windowLayout checks.
        QCOMPARE(w.minimumSize().width(), 450);
        // Deliberately below the minimum. Qt raises a requested size to the minimum size, so the
        // window ends up 450 wide and the scale stops at 0.75.
        w.resize(300, 200);
        // The scale follows from resize events, which may arrive after resize() has returned.
        // QTRY_COMPARE keeps the event loop running until the value fits or the wait runs out.
        QTRY_COMPARE(w.Zoom().Scale(), 0.75);
        QCOMPARE(w.width(), 450);
        // The cards stand where the layout puts them at that scale: the last
        // card of the hand, and the green just right of it.
        DealSeeded(*side_, 3, PhaseDraw);
        const QImage shot = w.View()->grab().toImage();
        // Slot 9 holds the last of the ten dealt cards. In the draw phase the eleventh slot is
        // empty, so nothing but green may stand to the right of this one.
        const Rect last = SlotRect(0, 9);
        const QPoint inside =
            w.Zoom().Viewport().FromTable(QPoint(last.right - 10, (last.top + last.bottom) / 2));
        const QPoint beyond =
            w.Zoom().Viewport().FromTable(QPoint(last.right + 10, (last.top + last.bottom) / 2));
        // FromTable gives points of the view, while the grabbed image is measured in device
        // pixels, so both points are multiplied by the image's ratio before they are read.
        const qreal r = shot.devicePixelRatio();
        // Asks only for something other than green, because a card drawn at 0.75 may have blended
        // colours. The bare table beside it stays one flat colour at any scale and can be compared
        // exactly.
        QVERIFY(shot.pixel(inside * r) != kGreen);
        QCOMPARE(shot.pixel(beyond * r), kGreen);
        // 900 / 600 = 1.5, so the width gives the new scale.
        w.resize(900, 640);
        QTRY_COMPARE(w.Zoom().Scale(), 1.5);
        // The window must be closed before the second Side is built: the size has to be in the
        // settings file when the new window reads it.
        QVERIFY(w.close());

        Side again(*world_, "10.0.0.1", dir_.filePath("gin.conf"));
        again.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&again.window));
        QCOMPARE(again.window.size(), QSize(900, 640));
        QTRY_COMPARE(again.window.Zoom().Scale(), 1.5);
    }

    void paintCopiesOnlyTheTableArea() {
        TableWindow& w = side_->window;
        DealSeeded(*side_, 3, PhaseDraw);
        const QImage shot = w.View()->grab().toImage();
        QCOMPARE(shot.size() / shot.devicePixelRatio(), QSize(600, 377));
        QCOMPARE(shot.pixel(10, 10), kGreen);
        // (162, 375) is the white frame row under the picture of slot 0, the same point
        // dealtTablePixels reads from the renderer's image. The view ends at row 376, so this also
        // shows that the view does not cut off the bottom of the hand.
        QCOMPARE(shot.pixel(int(162 * shot.devicePixelRatio()), int(375 * shot.devicePixelRatio())),
                 qRgb(255, 255, 255));
    }

    void phasesWriteTheirStatusTexts_data() {
        QTest::addColumn<int>("phase");
        QTest::addColumn<QString>("text");
        QTest::newRow("opponent") << int(PhaseOpponent) << "Boris's play";
        QTest::newRow("discard") << int(PhaseDiscard) << "Please knock or discard a card";
        QTest::newRow("upcard first") << int(PhaseUpcardFirst) << "Please take the upcard or pass";
        QTest::newRow("upcard second") << int(PhaseUpcardSecond) << "Boris passes: take the upcard or pass";
        QTest::newRow("stock only") << int(PhaseStockOnly) << "You should take a card from stock";
        QTest::newRow("draw") << int(PhaseDraw) << "Please take a new card";
        QTest::newRow("moving") << int(PhaseMoving) << "Please wait for card moving";
        // This phase writes no text of its own, so the pane still holds the one from construction.
        // The row depends on init giving it a new window; after another phase's text the result
        // would be different.
        QTest::newRow("idle keeps the text") << int(PhaseIdle) << "Please wait for connection...";
    }
    void phasesWriteTheirStatusTexts() {
        QFETCH(int, phase);
        QFETCH(QString, text);
        side_->game.players[1].name = "Boris";
        side_->window.Session().Flow().SetPhase(static_cast<std::uint8_t>(phase));
        QCOMPARE(side_->window.Status().PaneText(0), text);
        // A range test on the phase numbers: it counts on the phases in which the local player
        // acts lying together between PhaseDiscard and PhaseDraw, with the opponent, moving and
        // idle phases outside. A phase added or renumbered inside that range changes what this
        // test demands.
        const bool localTurn = phase >= PhaseDiscard && phase <= PhaseDraw;
        QCOMPARE(side_->game.players[0].turnMark == FLAG_YES, localTurn);
        QCOMPARE(side_->game.players[1].turnMark == FLAG_YES, phase == PhaseOpponent);
    }

    void statusPanes() {
        TableWindow& w = side_->window;
        side_->game.playTo = 150;
        side_->game.maxKnock = 0;
        side_->game.players[0].gamesWon = 2;
        side_->game.players[1].gamesWon = 1;
        // The values are written into the game without any message, so the panes stay as they were
        // until the observer is told. Calling it directly tests the writing of the panes apart
        // from the course of a match.
        MatchObserver& flow = w.Session().Flow().Observer();
        flow.MatchInfo();
        // The unmatched points arrive as an argument, while the other panes take their values from
        // the game. A maximum knock score of 0 is a real setting and must show as "0", not as an
        // empty pane.
        flow.Unmatched(7);
        flow.GamesWon();
        QCOMPARE(w.Status().PaneText(1), QString("Play to: 150"));
        QCOMPARE(w.Status().PaneText(2), QString("Max. knock score: 0"));
        QCOMPARE(w.Status().PaneText(3), QString("7"));
        QCOMPARE(w.Status().PaneText(4), QString("2:1"));
    }

    // The rearranging example: cards A B C D E in slots 0 to 4.
    void rearrange_data() {
        QTest::addColumn<int>("selected");
        QTest::addColumn<int>("clicked");
        QTest::addColumn<QString>("result");
        // The selected card is taken out and put directly to the right of the clicked one,
        // whichever side it comes from: B onto D gives A C D B E, and D onto A gives A D B C E. B
        // already stands to the right of A, so that click changes nothing.
        QTest::newRow("B onto D") << 1 << 3 << "ACDBE";
        QTest::newRow("D onto A") << 3 << 0 << "ADBCE";
        QTest::newRow("B onto A does nothing") << 1 << 0 << "ABCDE";
        QTest::newRow("A onto E") << 0 << 4 << "BCDEA";
        QTest::newRow("E onto C") << 4 << 2 << "ABCED";
    }
    void rearrange() {
        QFETCH(int, selected);
        QFETCH(int, clicked);
        QFETCH(QString, result);
        GameState& g = side_->game;
        g.ResetHand();
        // Fills five slots by hand and leaves the rest empty after ResetHand. Codes 1 to 5 stand
        // for the letters A to E, so that the final order can be read back as a word.
        for (int i = 0; i < 5; ++i) {
            g.players[0].slots[i].present = FLAG_YES;
            g.players[0].slots[i].raised = FLAG_NO;
            g.players[0].slots[i].card = static_cast<CardCode>(i + 1);  // A = 1 ... E = 5
        }
        side_->window.Session().Flow().SetPhase(PhaseOpponent);  // arranging works while the opponent moves
        Click(side_->window, SlotPoint(selected));
        QCOMPARE(g.FirstRaisedSlot(), std::uint8_t(selected));
        // Forgets sounds made up to this point, so that the count at the end belongs to the second
        // click alone.
        side_->sounds.clear();
        Click(side_->window, SlotPoint(clicked));
        QString order;
        for (int i = 0; i < 5; ++i) order += QChar('A' + g.players[0].slots[i].card - 1);
        QCOMPARE(order, result);
        // The one row whose result is the starting order is the refused move. There the selection
        // stays raised and no sound is played; a real move clears the selection and plays exactly
        // one sound.
        const bool moved = result != "ABCDE";
        QCOMPARE(g.FirstRaisedSlot() == kNoSlot, moved);
        QCOMPARE(side_->sounds.size(), std::size_t(moved ? 1 : 0));
    }

    // What a click on each place does in each phase.
    void clickRules_data() {
        QTest::addColumn<int>("phase");
        QTest::addColumn<QString>("setup");   // "select N" raises slot N first
        QTest::addColumn<int>("pile");        // the pile clicked
        QTest::addColumn<QString>("expect");  // "take", "discard", "knock" or "nothing"
        QTest::newRow("idle ignores the stock") << int(PhaseIdle) << "" << int(PILE_STOCK) << "nothing";
        QTest::newRow("moving ignores the stock") << int(PhaseMoving) << "" << int(PILE_STOCK) << "nothing";
        QTest::newRow("draw takes the stock") << int(PhaseDraw) << "" << int(PILE_STOCK) << "take";
        QTest::newRow("draw takes the upcard") << int(PhaseDraw) << "" << int(PILE_UPCARD) << "take";
        QTest::newRow("stock only takes the stock") << int(PhaseStockOnly) << "" << int(PILE_STOCK) << "take";
        QTest::newRow("stock only refuses the upcard")
            << int(PhaseStockOnly) << "" << int(PILE_UPCARD) << "nothing";
        QTest::newRow("upcard first refuses the stock")
            << int(PhaseUpcardFirst) << "" << int(PILE_STOCK) << "nothing";
        QTest::newRow("upcard second refuses the stock")
            << int(PhaseUpcardSecond) << "" << int(PILE_STOCK) << "nothing";
        QTest::newRow("upcard first takes the upcard")
            << int(PhaseUpcardFirst) << "" << int(PILE_UPCARD) << "take";
        QTest::newRow("opponent's turn refuses the stock")
            << int(PhaseOpponent) << "" << int(PILE_STOCK) << "nothing";
        QTest::newRow("discard with nothing selected")
            << int(PhaseDiscard) << "" << int(PILE_UPCARD) << "nothing";
        QTest::newRow("knock with nothing selected")
            << int(PhaseDiscard) << "" << int(PILE_KNOCK) << "nothing";
        QTest::newRow("discard a selected card")
            << int(PhaseDiscard) << "select 4" << int(PILE_UPCARD) << "discard";
        QTest::newRow("discard refused in draw")
            << int(PhaseDraw) << "select 4" << int(PILE_KNOCK) << "nothing";
        // The test sets the maximum knock score to 0, so this seeded hand, without slot 4, has too
        // many unmatched points. The same selection on the upcard pile is an ordinary discard, as
        // the row before last shows.
        QTest::newRow("knock above the maximum")
            << int(PhaseDiscard) << "select 4" << int(PILE_KNOCK) << "nothing";
        QTest::newRow("knock a melded hand")
            << int(PhaseDiscard) << "gin select 10" << int(PILE_KNOCK) << "knock";
        QTest::newRow("upcard taken cannot be discarded")
            << int(PhaseDiscard) << "taken select 10" << int(PILE_UPCARD) << "nothing";
        QTest::newRow("upcard taken cannot knock")
            << int(PhaseDiscard) << "gin taken select 10" << int(PILE_KNOCK) << "nothing";
    }
    void clickRules() {
        QFETCH(int, phase);
        QFETCH(QString, setup);
        QFETCH(int, pile);
        QFETCH(QString, expect);
        Side& side = *side_;
        GameState& g = side.game;
        DealSeeded(side, 11, PhaseDraw);
        // With a maximum of 0 only a hand without unmatched points may knock. That separates the
        // "gin" rows from the randomly dealt hand.
        g.maxKnock = 0;
        // Eleven cards in the hand for the discard phase.
        g.TakeFromStock(0);
        // The card just taken comes into slot 10 raised. Toggling it back leaves nothing selected,
        // which the rows without "select" depend on; with "select 10" it is raised again below.
        g.ToggleRaised(0, 10);
        if (setup.contains("gin")) {
            // Three melds and a spare: 2-3-4-5 of spades, three sevens, 9-10-J of hearts, and a king.
            const CardCode cards[11] = {MakeCard(2, 0),  MakeCard(3, 0),  MakeCard(4, 0), MakeCard(5, 0),
                                        MakeCard(7, 0),  MakeCard(7, 1),  MakeCard(7, 2), MakeCard(9, 3),
                                        MakeCard(10, 3), MakeCard(11, 3), MakeCard(13, 1)};
            // Ten of the cards form the melds (4 + 3 + 3) and the king stands last, in slot 10.
            // Selecting slot 10 therefore gives up the one spare card and leaves 0 unmatched
            // points, just within the maximum of 0.
            for (int i = 0; i < 11; ++i) g.players[0].slots[i].card = cards[i];
        }
        // Has to come after the "gin" cards are written. Read earlier, it would hold the dealt
        // card instead of the king, and the refusal of the knock would not be tested.
        if (setup.contains("taken")) g.upcardTaken = g.players[0].slots[10].card;
        // The slot is the last word of the setup, so "gin taken select 10" gives 10. Setups
        // without "select" give -1, and no card is raised.
        const int select = setup.contains("select") ? setup.section(' ', -1).toInt() : -1;
        if (select >= 0) g.ToggleRaised(0, select);
        side.window.Session().Flow().SetPhase(static_cast<std::uint8_t>(phase));
        // The piles are counted after the extra card was taken, so the differences below come from
        // the click alone. The hand holds eleven cards at this point.
        const std::size_t stockBefore = g.stock.size();
        const std::size_t discardBefore = g.discardPile.size();
        int handBefore = 0;
        for (const HandSlot& s : g.players[0].slots) handBefore += s.present == FLAG_YES;

        // The spy is connected before the click, because with a movement delay of 0 the whole
        // action, a scored hand included, happens inside the click.
        QSignalSpy scored(&side.window, &TableWindow::HandScored);
        Click(side.window, PilePoint(pile));
        int handAfter = 0;
        for (const HandSlot& s : g.players[0].slots) handAfter += s.present == FLAG_YES;

        if (expect == "nothing") {
            QCOMPARE(g.GetPhase(), std::uint8_t(phase));
            QCOMPARE(handAfter, handBefore);
            QCOMPARE(g.stock.size(), stockBefore);
            QCOMPARE(g.discardPile.size(), discardBefore);
        } else if (expect == "take") {
            QCOMPARE(g.GetPhase(), std::uint8_t(PhaseDiscard));
            QCOMPARE(g.players[0].slots[10].present, FLAG_YES);
            // One sum covers both kinds of taking: exactly one card leaves the piles, whether it
            // came from the stock or from the discard pile.
            QCOMPARE(g.stock.size() + g.discardPile.size(), stockBefore + discardBefore - 1);
        } else if (expect == "discard") {
            QCOMPARE(g.GetPhase(), std::uint8_t(PhaseOpponent));
            QCOMPARE(handAfter, 10);
            QCOMPARE(g.discardPile.size(), discardBefore + 1);
            QVERIFY(!side.window.Status().PaneText(3).isEmpty());
        } else if (expect == "knock") {
            QCOMPARE(scored.count(), 1);
            // The score dialog is Side's counter and returns at once. What follows the closing of
            // the real dialog has therefore already happened when the click returns, and the pane
            // with the unmatched points can be checked as empty.
            QCOMPARE(side.scoreDialogs, 1);
            QCOMPARE(side.window.Status().PaneText(3), QString());  // emptied when the Score dialog closed
        }
        // A movement leaves no mark behind.
        for (int p = 0; p < 3; ++p) QCOMPARE(g.piles[p].raised == FLAG_YES, false);
        // A hold on the flow that was not given back would make the window ignore later actions
        // and refuse to close, so each row ends by checking that none is left.
        QVERIFY(!side.window.Session().Flow().Busy());
    }

    void takeHidesPassAndPassSends() {
        Side& side = *side_;
        DealSeeded(side, 5, PhaseUpcardFirst);
        // DealSeeded sets the phase without going through a real start of play, so the test shows
        // the button itself. Without this the later check that it is hidden could pass for the
        // wrong reason.
        side.window.PassButton()->show();
        Click(side.window, PilePoint(PILE_UPCARD));
        QVERIFY(!side.window.PassVisible());
        // The taken upcard goes into slot 10, the eleventh, and the game remembers its code. This
        // is the value that later forbids giving the same card back or knocking with it.
        QCOMPARE(side.game.upcardTaken, side.game.players[0].slots[10].card);

        DealSeeded(side, 5, PhaseUpcardSecond);
        side.window.PassButton()->show();
        // Uses the button's own click(), so the connection from the button to the command is
        // tested along with the pass. After the second player's pass the turn goes to the
        // opponent.
        side.window.PassButton()->click();
        QVERIFY(!side.window.PassVisible());
        QCOMPARE(side.game.GetPhase(), std::uint8_t(PhaseOpponent));
    }

    void cursorShowsWhereAClickActs() {
        Side& side = *side_;
        TableWindow& w = side.window;
        GameState& g = side.game;
        DealSeeded(side, 9, PhaseDraw);
        g.TakeFromStock(0);
        // Puts down the card that TakeFromStock left raised, so that the first check meets a full
        // hand with nothing selected.
        g.ToggleRaised(0, 10);
        g.maxKnock = 0;
        w.Session().Flow().SetPhase(PhaseDiscard);
        const Point upcard = PilePoint(PILE_UPCARD);
        const Point knock = PilePoint(PILE_KNOCK);
        // No card selected: the cursor is left alone.
        w.Input().OnMouseMove(upcard.x, upcard.y);
        QVERIFY(!w.Input().DownArrowShown());
        Click(w, SlotPoint(5));
        // With slot 5 selected, a click here would discard it, so the arrow appears. The arrow
        // follows the same rules as a click, and the checks below walk through those rules one
        // place at a time.
        w.Input().OnMouseMove(upcard.x, upcard.y);
        QVERIFY(w.Input().DownArrowShown());
        w.Input().OnMouseMove(knock.x, knock.y);  // a random hand is far from gin
        QVERIFY(!w.Input().DownArrowShown());
        // A click on slot 2 would put the selected card to the right of it, into slot 3. That
        // changes the order, so the arrow shows.
        w.Input().OnMouseMove(SlotPoint(2).x, SlotPoint(2).y);
        QVERIFY(w.Input().DownArrowShown());
        // The card from slot 5 already stands to the right of slot 4, so a click here would change
        // nothing and the arrow stays away.
        w.Input().OnMouseMove(SlotPoint(4).x, SlotPoint(4).y);  // just left of the selected card
        QVERIFY(!w.Input().DownArrowShown());
        w.Input().OnMouseMove(SlotPoint(5).x, SlotPoint(5).y);
        QVERIFY(!w.Input().DownArrowShown());
        // Bare table, outside the piles and the hand: no card can go there, even with one
        // selected.
        w.Input().OnMouseMove(2, 2);
        QVERIFY(!w.Input().DownArrowShown());
        // The card just taken from the discard pile may not go back.
        g.upcardTaken = g.players[0].slots[5].card;
        w.Input().OnMouseMove(upcard.x, upcard.y);
        QVERIFY(!w.Input().DownArrowShown());
    }

    void checkMarksFollowTheOptions() {
        TableWindow& w = side_->window;
        w.RunCommand(CMD_ANIM_FAST);
        w.RunCommand(CMD_ATTEMPTS_10);
        w.RunCommand(CMD_INTERVAL_20);
        w.RunCommand(CMD_AUTOCHECK_30);
        w.RunCommand(CMD_SOUND);
        w.RunCommand(CMD_START_NOTICE);
        // The check marks are not touched by the commands' stored values alone; this call brings
        // them into line with the options. It is made again further down, after the test changes
        // an option directly.
        w.Menus().UpdateCommandStates();
        auto checked = [&](int command) { return w.Menus().ActionFor(command)->isChecked(); };
        QCOMPARE(w.Options().animDelay, 50);
        QVERIFY(checked(CMD_ANIM_FAST) && !checked(CMD_ANIM_NORMAL) && !checked(CMD_ANIM_SLOW));
        QVERIFY(checked(CMD_ATTEMPTS_10) && !checked(CMD_ATTEMPTS_5));
        QCOMPARE(side_->link.AttemptLimit(), 10u);
        QVERIFY(checked(CMD_INTERVAL_20) && !checked(CMD_INTERVAL_10));
        // The menu counts in seconds, the link and the settings in milliseconds: 20 seconds is
        // 20000 in both.
        QCOMPARE(side_->link.ResendInterval(), 20000u);
        QVERIFY(checked(CMD_AUTOCHECK_30) && !checked(CMD_AUTOCHECK_NONE));
        QVERIFY(w.Session().AutocheckRunning());
        // The sound command is a toggle and sound is on in a new window, so one run switches it
        // off. In the settings, off is stored as 255, as the checks below show.
        QVERIFY(!checked(CMD_SOUND));
        QCOMPARE(checked(CMD_START_NOTICE), w.Options().startNotice == 0);
        // Stored at once.
        QCOMPARE(side_->settings.Anim(), 50);
        QCOMPARE(side_->settings.IntRa(), 10);
        QCOMPARE(side_->settings.IntRt(), 20000);
        QCOMPARE(side_->settings.TimeOut(), 30000);
        QCOMPARE(side_->settings.Sound(), 255);
        // A delay no menu item offers marks none of the three.
        w.Options().animDelay = 120;
        w.Menus().UpdateCommandStates();
        QVERIFY(!checked(CMD_ANIM_FAST) && !checked(CMD_ANIM_NORMAL) && !checked(CMD_ANIM_SLOW));
        w.RunCommand(CMD_AUTOCHECK_NONE);
        QVERIFY(!w.Session().AutocheckRunning());
    }

    // Every menu command shows its prompt while highlighted, from the menu
    // that holds it; the game's status text comes back when the menu closes.
    void menuPrompts_data() {
        QTest::addColumn<int>("command");
        QTest::addColumn<QString>("prompt");
        const std::pair<int, const char*> table[] = {
            {CMD_COMPUTER, "Run the intellectual computer opponent"},
            {CMD_SCORE, "Results of the hands"},
            {CMD_EXIT, "Exit Crestwell"},
            {CMD_CHAT, "Display the chat dialog"},
            {CMD_START_NOTICE, "Enable or disable start sound notice"},
            {CMD_MESSAGE_NOTICE, "Enable or disable income message sound notice"},
            {CMD_ANIM_SLOW, "Slow animation"},
            {CMD_ANIM_NORMAL, "Normal animation"},
            {CMD_ANIM_FAST, "Fast animation"},
            {CMD_SOUND, "Enable or disable the sound effects"},
            {CMD_LEVEL_STANDARD, "The standard computer opponent, from the next F2"},
            {CMD_LEVEL_EXPERT, "The expert computer opponent, from the next F2"},
            {CMD_CARD_BACKS, "Choose card back"},
            {CMD_ATTEMPTS_2, "Two repeated attempts of the sending"},
            {CMD_ATTEMPTS_5, "Five repeated attempts of the sending"},
            {CMD_ATTEMPTS_10, "Ten repeated attempts of the sending"},
            {CMD_INTERVAL_5, "Five second between attempts"},
            {CMD_INTERVAL_10, "Ten second between attempts"},
            {CMD_INTERVAL_20, "Twenty second between attempts"},
            {CMD_INTERVAL_30, "Thirty second between attempts"},
            {CMD_AUTOCHECK_NONE, "None autochecks"},
            {CMD_AUTOCHECK_15, "Fifteen second between autochecks"},
            {CMD_AUTOCHECK_30, "Thirty second between autochecks"},
            {CMD_AUTOCHECK_60, "Sixty second between autochecks"},
            {CMD_GRACE_NONE, "End the match at once when the connection is lost"},
            {CMD_GRACE_1, "Wait one minute for an opponent whose connection was lost"},
            {CMD_GRACE_3, "Wait three minutes for an opponent whose connection was lost"},
            {CMD_GRACE_10, "Wait ten minutes for an opponent whose connection was lost"},
            {CMD_CONTENTS, "Display the table of contents"},
            {CMD_WEB, "Open the Velmora home page"},
            {CMD_ABOUT, "Display the program information and copyright"},
        };
        // The command's number names the row, which makes a failing row easy to find in the table.
        // The temporary byte array may go at the end of the statement because newRow keeps its own
        // copy of the name.
        for (const auto& [command, prompt] : table)
            QTest::newRow(QByteArray::number(command).constData()) << command << QString(prompt);
    }
    void menuPrompts() {
        QFETCH(int, command);
        QFETCH(QString, prompt);
        TableWindow& w = side_->window;
        QAction* action = w.Menus().ActionFor(command);
        QVERIFY(action);
        // The menu the item stands in, as the user reaches it.
        QMenu* menu = nullptr;
        // findChildren also descends into submenus, so items such as the animation speeds are
        // found in the menu that directly holds them and not in Options above it.
        for (QMenu* m : w.findChildren<QMenu*>())
            if (m->actions().contains(action)) menu = m;
        QVERIFY(menu);
        // The signals are emitted by hand in the order an opened menu gives them, so no menu has
        // to pop up. The closing signal matters as much as the others: it is what brings the
        // game's text back.
        Q_EMIT menu->aboutToShow();
        Q_EMIT menu->hovered(action);
        QCOMPARE(w.Status().PaneText(0), prompt);
        Q_EMIT menu->aboutToHide();
        QCOMPARE(w.Status().PaneText(0), QString("Please wait for connection..."));
    }
    // Items without a prompt of their own (a separator, a submenu title) empty the pane.
    void menuItemsWithoutPrompt() {
        TableWindow& w = side_->window;
        QMenu* options = w.Menus().OptionsMenu();
        Q_EMIT options->aboutToShow();
        // Hovering an item with a prompt first fills the pane, so that the empty text after the
        // separator is a real change. The same is done below before the submenu title.
        Q_EMIT options->hovered(w.Menus().ActionFor(CMD_SOUND));
        // Depends on the second entry of the Options menu being a separator. If an item is
        // inserted above it, this index has to move with it.
        Q_EMIT options->hovered(options->actions().at(1));  // a separator
        QCOMPARE(w.Status().PaneText(0), QString());
        Q_EMIT options->hovered(w.Menus().ActionFor(CMD_CHAT));
        QAction* submenu = nullptr;  // "&Animation"
        for (QAction* a : options->actions())
            if (a->menu() && !submenu) submenu = a;
        QVERIFY(submenu);
        Q_EMIT options->hovered(submenu);
        QCOMPARE(w.Status().PaneText(0), QString());
        Q_EMIT options->aboutToHide();
        QCOMPARE(w.Status().PaneText(0), QString("Please wait for connection..."));
    }

    void menusHaveTheirItemsAndKeys() {
        TableWindow& w = side_->window;
        QCOMPARE(w.Menus().ActionFor(CMD_COMPUTER)->shortcut(), QKeySequence(Qt::Key_F2));
        QCOMPARE(w.Menus().ActionFor(CMD_SCORE)->shortcut(), QKeySequence(Qt::Key_F9));
        QCOMPARE(w.Menus().ActionFor(CMD_CHAT)->shortcut(), QKeySequence(Qt::Key_F5));
        QCOMPARE(w.Menus().ActionFor(CMD_CONTENTS)->shortcut(), QKeySequence(Qt::Key_F1));
        QCOMPARE(w.Menus().ActionFor(CMD_CREDITS)->shortcut(),
                 QKeySequence(Qt::CTRL | Qt::ALT | Qt::SHIFT | Qt::Key_F12));
        QStringList titles;
        // Separators have an empty text, so the "" entries in the expected list fix their places
        // as well as the order of the items.
        for (QAction* a : w.Menus().GameMenu()->actions()) titles << a->text();
        QCOMPARE(titles, QStringList({"&Computer opponent", "&Score", "S&tatistics...", "", "Sort by &melds",
                                      "Sort by &rank", "&Hint", "", "&Exit"}));
        // The statistics command: its prompt, and it opens the dialog.
        Q_EMIT w.Menus().GameMenu()->aboutToShow();
        Q_EMIT w.Menus().GameMenu()->hovered(w.Menus().ActionFor(CMD_STATISTICS));
        QCOMPARE(w.Status().PaneText(0), QString("Show your statistics"));
        Q_EMIT w.Menus().GameMenu()->aboutToHide();
        int shown = 0;
        // A counter stands in for the dialog. Triggering the action then shows that the menu item
        // reaches the prompt, without a modal window that would wait for a person.
        w.Prompts().showStatistics = [&] { ++shown; };
        w.Menus().ActionFor(CMD_STATISTICS)->trigger();
        QCOMPARE(shown, 1);
        titles.clear();
        for (QAction* a : w.Menus().HelpMenu()->actions()) titles << a->text();
        QCOMPARE(titles, QStringList({"&Contents", "", "&Velmora on the Web", "&About..."}));
    }

    void cardBacksChoice() {
        Side& side = *side_;
        int offered = 0;
        // The prompt receives the back now in use, so that the dialog can mark it, and returns the
        // choice. 53 is the back offered in a new window, and 0 stands for a cancelled dialog.
        side.window.Prompts().chooseCardBack = [&](int current) {
            offered = current;
            return 56;
        };
        side.window.RunCommand(CMD_CARD_BACKS);
        QCOMPARE(offered, 53);
        QCOMPARE(side.window.Renderer().Back(), 56);
        QCOMPARE(side.settings.Rub(), 56);
        side.window.Prompts().chooseCardBack = [](int) { return 0; };  // cancelled: nothing changes
        side.window.RunCommand(CMD_CARD_BACKS);
        QCOMPARE(side.settings.Rub(), 56);
    }

    void closingRefusedWhileBusy() {
        TableWindow& w = side_->window;
        w.show();
        // Stands for a movement or message in progress: the flow counts as busy until the token is
        // released. Closing in that state would take the window away under the code still at work,
        // so the exit command has no effect until Release.
        MatchFlow::BusyToken busy = w.Session().Flow().Hold();
        w.RunCommand(CMD_EXIT);
        QVERIFY(w.isVisible());
        busy.Release();
        w.RunCommand(CMD_EXIT);
        QVERIFY(!w.isVisible());
    }

    void dealTakesTwentyTwoStepsWithSound() {
        Side& side = *side_;
        side.game.players[0].name = "Anna";
        side.sounds.clear();
        // The start-up serves with a start choice; no client comes, the
        // server deals as soon as the latch has both events.
        side.start = StartChoice{"Anna", MODE_SERVE, {}};
        // Read before the start-up runs, to show at the end that simulated time really passed. The
        // clock moves only when the world is run, so the times here are exact and do not depend on
        // the speed of the machine.
        const std::uint64_t before = world_->NowMs();
        // Long enough for the start-up timer, and the variations dialog answered by Side supplies
        // the first latch event. The server then goes on waiting for an opponent.
        world_->RunFor(150);  // timer 1: start-up, serving, the variations dialog
        QCOMPARE(side.variationDialogs, 1);
        QVERIFY(side.window.Status().PaneText(0).startsWith("Please wait for connection..."));
        side.game.players[1].name = "Boris";
        side.game.nextMatchFirst = 0;  // the local player plays first
        // Set after the start-up on purpose: the start-up loads the delay from the settings and
        // would overwrite an earlier value.
        side.window.Options().animDelay = 50;
        // The second latch event: as if the client's name had arrived.
        const std::uint64_t dealStart = world_->NowMs();
        // The deal runs inside this call, which moves the simulated clock forward as it waits. The
        // difference between the two readings is therefore the length of the deal: 100 + 22 * 50 +
        // 50 = 1250 ms.
        side.window.Session().Flow().ChooseVariation();
        const std::uint64_t dealTime = world_->NowMs() - dealStart;
        // 100 ms before the deal, 22 steps, then the first player's pause.
        QCOMPARE(dealTime, std::uint64_t(100 + 22 * 50 + 50));
        QCOMPARE(int(std::count(side.sounds.begin(), side.sounds.end(), QString("card.wav"))), 22);
        QVERIFY(side.window.PassVisible());
        QVERIFY(before < dealStart);
        SaveShot(side.window, "table-first-turn");
    }
    void startupReadsTheSettings() {
        Side& side = *side_;
        ClientSettings& st = side.settings;
        // Each value differs from what a new window uses, so finding it in the options later
        // proves that it was read. They are written before the world runs, because the start-up
        // timer does the reading.
        st.SetAnim(350);
        st.SetIntRa(10);
        st.SetIntRt(20000);
        st.SetTimeOut(15000);
        st.SetSound(255);
        st.SetRub(55);
        st.SetStart(1);
        st.SetMessage(1);
        side.start.reset();  // "Exit" in the start dialog
        side.window.show();
        world_->RunFor(150);
        // The options hold the stored values although the player left the start dialog without a
        // choice: the settings are applied before the start dialogs decide whether the program
        // goes on.
        QCOMPARE(side.window.Options().animDelay, 350);
        QCOMPARE(side.link.AttemptLimit(), 10u);
        QCOMPARE(side.link.ResendInterval(), 20000u);
        QCOMPARE(side.window.Options().autocheck, 15000);
        QVERIFY(!side.window.Options().SoundOn());
        QCOMPARE(side.window.Renderer().Back(), 55);
        QCOMPARE(side.window.Options().startNotice, 1);
        QCOMPARE(side.window.Options().messageNotice, 1);
        // The start-up ended unsuccessfully: the window closed, nothing connected.
        QVERIFY(!side.window.isVisible());
        QCOMPARE(side.link.GetRole(), ROLE_NONE);
    }

    // The client gives up after 30 s; the box's OK leads back to the start
    // dialogs (here the player then chooses "Exit").
    void clientGivesUpAfterThirtySeconds() {
        Side& side = *side_;
        std::vector<StartPrefill> given;
        AnswerStartOnce(side, StartChoice{"Boris", MODE_JOIN, "10.0.0.77"}, given);  // nobody serves there
        side.window.show();
        world_->RunFor(150);
        QVERIFY(side.window.Session().ConnectStarted());
        QVERIFY(side.window.Session().CancelButton()->isVisible());
        side.window.Menus().UpdateCommandStates();
        QVERIFY(!side.window.Menus().ActionFor(CMD_COMPUTER)->isEnabled());  // never in a client mode
        // 29150 ms have now passed since the window began, still short of the limit of 30 s. The
        // next second takes the total to 30150 ms, past the limit even for an attempt that began
        // at the end of the first 150 ms.
        world_->RunFor(29000);
        QVERIFY(side.messages.empty());
        QCOMPARE(given.size(), std::size_t(1));
        world_->RunFor(1000);
        QCOMPARE(side.messages,
                 std::vector<QString>{
                     "Network error.\nNobody answered at 10.0.0.77, UDP port 8000, within 30 seconds."});
        // The return to the start dialogs comes shortly after the box is answered, not inside the
        // same step, so the world has to run a little further.
        world_->RunFor(10);
        QCOMPARE(given.size(), std::size_t(2));
        QVERIFY(AsksEverything(given[1]));
        QVERIFY(!side.window.isVisible());
    }

    // Every failure to start keeps "Network error." as its first line and
    // says on the second what failed, with the host and port; its OK leads
    // back to the start dialogs, every question asked again, also when the
    // command line had answered them.
    void networkErrorsSayWhatFailed_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("address");
        QTest::addColumn<int>("afterMs");  // when the box comes
        QTest::addColumn<QString>("text");
        QTest::newRow("nobody serving")
            << int(MODE_JOIN) << "10.0.0.77" << 30000
            << "Network error.\nNobody answered at 10.0.0.77, UDP port 8000, within 30 "
               "seconds.";
        QTest::newRow("unknown host") << int(MODE_JOIN) << "nosuchhost" << 30000
                                      << "Network error.\nThe host name \"nosuchhost\" could not be found.";
        QTest::newRow("no matchmaker")
            << int(MODE_LOOKUP) << "10.0.0.78" << 30000
            << "Network error.\nThe lobby at 10.0.0.78, UDP port 8100, did not answer within 30 seconds.";
        // An `afterMs` of 0 marks a failure that is known at once: the box must already have come
        // when the start-up's 150 ms are over.
        QTest::newRow("port in use") << int(MODE_SERVE) << "" << 0
                                     << "Network error.\nUDP port 8000 is already in use on this computer.";
        QTest::newRow("no dispatcher") << int(MODE_LOOKUP) << "http://10.0.0.9:8080" << 0
                                       << "Network error.\nThe lobby at http://10.0.0.9:8080 did not answer "
                                          "(connection refused).";
    }
    void networkErrorsSayWhatFailed() {
        QFETCH(int, mode);
        QFETCH(QString, address);
        QFETCH(int, afterMs);
        QFETCH(QString, text);
        Side& side = *side_;
        // Another program already serves on this computer's game port.
        Side other(*world_, "10.0.0.1", dir_.filePath("other.conf"));
        // Connects the link directly, without that Side's window, and so occupies UDP port 8000 at
        // this address. It does so in every row: the joining rows must still report their own
        // failure and not the occupied port, which matters only to the one that serves.
        QVERIFY(other.link.Connect(1, "", CONNECT_SERVE, kGameType));
        side.endpoint.http.SetError("connection refused");
        std::vector<StartPrefill> given;
        AnswerStartOnce(side, StartChoice{"Boris", mode, address}, given);
        side.window.show();
        world_->RunFor(150);
        // For the slow failures the first check shows that no box comes early. Comparing the whole
        // list afterwards also shows that there was just one box.
        if (afterMs > 0) {
            QVERIFY(side.messages.empty());
            world_->RunFor(afterMs);
        }
        QCOMPARE(side.messages, std::vector<QString>{text});
        world_->RunFor(10);
        QCOMPARE(given.size(), std::size_t(2));
        QVERIFY(AsksEverything(given[1]));
        QVERIFY(!side.window.isVisible());  // the player chose "Exit" the second time
    }

    // Hosting online: the lobby is asked over http with the request for a
    // code, and the code it gave stands on the table and in the title until
    // the friend has joined.
    void hostOnlineShowsItsCodeUntilTheFriendJoins() {
        FakeMeeting& meeting = *meeting_;
        meeting.code = "K7X-2QF";
        // The meeting is handed over in Side's constructor, so the Side from init has to be
        // replaced. It is destroyed first, so that two windows do not share the address and the
        // settings file.
        side_.reset();
        side_ =
            std::make_unique<Side>(*world_, "10.0.0.1", dir_.filePath("gin.conf"), QuickStart{}, &meeting);
        Side& side = *side_;
        // Shared, because the handler stays with the endpoint until cleanup destroys the Side,
        // after this function's own variables are gone. The handler's copy of the pointer keeps
        // the list alive.
        auto urls = std::make_shared<std::vector<std::string>>();
        side.endpoint.http.SetHandler([urls](const std::string& url) -> std::optional<std::string> {
            urls->push_back(url);
            // With this answer from the lobby the window takes the server's role, which the check
            // of GetRole below confirms.
            return std::string("Server");
        });
        side.start = StartChoice{"Anna", MODE_HOST, "lobby.example:8080"};
        side.window.show();
        world_->RunFor(150);
        QCOMPARE(meeting.invite, std::string("new"));
        QVERIFY(!urls->empty());
        QVERIFY((*urls)[0].rfind("http://lobby.example:8080/start.asp?", 0) == 0);
        QCOMPARE(side.link.GetRole(), ROLE_SERVER);
        QVERIFY(side.window.Session().InviteLabel()->isVisible());
        QVERIFY(side.window.Session().InviteLabel()->text().contains("K7X-2QF"));
        QVERIFY(side.window.windowTitle().contains("K7X-2QF"));
        // Reports the friend's arrival directly to the session, as the link would, so no second
        // window is needed. The label with the code has done its work at that moment and must go.
        side.window.Session().OnNetNotify(NOTIFY_CLIENT_JOINED);
        QVERIFY(!side.window.Session().InviteLabel()->isVisible());
    }

    // A meeting that fails while the friend waits says why in the box's
    // second line, and leads back to the start dialogs.
    void failedMeetingSaysWhyAndLeadsBack() {
        FakeMeeting& meeting = *meeting_;
        side_.reset();
        side_ =
            std::make_unique<Side>(*world_, "10.0.0.1", dir_.filePath("gin.conf"), QuickStart{}, &meeting);
        Side& side = *side_;
        // An answer that begins with "Client" puts the window on the joining side, where it waits
        // for the meeting to find a way to the other player.
        side.endpoint.http.SetHandler([](const std::string&) -> std::optional<std::string> {
            return std::string("Client/10.0.0.5/4000/7");
        });
        std::vector<StartPrefill> given;
        AnswerStartOnce(side, StartChoice{"Boris", MODE_INVITE, "http://lobby:8080", "k7x2qf"}, given);
        side.window.show();
        world_->RunFor(150);
        QCOMPARE(meeting.invite, std::string("k7x2qf"));
        QVERIFY(side.messages.empty());
        // The handler carries no argument, so the window has to fetch the reason through
        // Failure(). The report must be filled in before the handler is called. Its last field,
        // 10, is the number of seconds that appears in the message.
        meeting.failure = {MeetingFailure::NoPath, "", 0, "", 10};
        meeting.handler();
        world_->RunFor(10);
        QCOMPARE(side.messages, std::vector<QString>{
                                    "Network error.\nNo network path to the other player was found within 10 "
                                    "seconds."});
        QCOMPARE(given.size(), std::size_t(2));
    }

    // Cancel, while the client waits for its server: the attempt is given
    // up and the start dialogs come back at once, without a box; nothing of
    // the old attempt turns up later.
    void cancelLeadsBackToTheStart() {
        Side& side = *side_;
        std::vector<StartPrefill> given;
        side.window.Prompts().startDialogs = [&given](const StartPrefill& prefill) -> std::
                                                                                       optional<StartChoice> {
                                                                                           // Recorded before counting, as in AnswerStartOnce:
                                                                                           // the size is 1 in the first call, which joins an
                                                                                           // address where nobody answers, and 2 in the second,
                                                                                           // which serves.
                                                                                           given.push_back(
                                                                                               prefill);
                                                                                           // The second time
                                                                                           // the player
                                                                                           // serves instead.
                                                                                           return given.size() == 1 ? StartChoice{"Boris", MODE_JOIN, "10.0.0.77"}
                                     : StartChoice{"Boris", MODE_SERVE, {}};
                                                                                       };
        side.window.show();
        world_->RunFor(150);
        QVERIFY(side.window.Session().CancelButton()->isVisible());
        QCOMPARE(side.window.Session().CancelButton()->text(), QString("Cancel"));
        // Well inside the limit of 30 s, so the attempt is still waiting when Cancel is pressed
        // and the time limit cannot be what ended it.
        world_->RunFor(10000);
        QTest::mouseClick(side.window.Session().CancelButton(), Qt::LeftButton);
        QVERIFY(!side.window.Session().CancelButton()->isVisible());
        // The link is already closed when the click returns. The new start dialogs come a little
        // later, after the world has run on.
        QCOMPARE(side.link.GetRole(), ROLE_NONE);
        world_->RunFor(10);
        QCOMPARE(given.size(), std::size_t(2));
        QVERIFY(AsksEverything(given[1]));
        QCOMPARE(side.link.GetRole(), ROLE_SERVER);
        // Runs far beyond the moment at which the cancelled attempt would have timed out, 30 s
        // after its start. A timer left over from it would show here as a message or a third round
        // of dialogs. A waiting server has no such limit.
        world_->RunFor(40000);
        QVERIFY(side.messages.empty());
        QCOMPARE(given.size(), std::size_t(2));
        QVERIFY(side.window.isVisible());
        QVERIFY(!side.window.Session().CancelButton()->isVisible());
    }

    // With the real start dialogs: started as "gin --join 10.0.0.77 --name
    // Boris" where nobody serves, the box's OK leads to the start dialog
    // with the name and mode filled in, then the address dialog with the
    // address; corrected there, the retry joins.
    void networkErrorLeadsBackToTheFilledStartDialog() {
        Side server(*world_, "10.0.0.5", dir_.filePath("server.conf"));
        server.start = StartChoice{"Anna", MODE_SERVE, {}};
        QuickStart quick;
        quick.name = "Boris";
        quick.mode = MODE_JOIN;
        quick.address = "10.0.0.77";
        side_ = std::make_unique<Side>(*world_, "10.0.0.1", dir_.filePath("gin.conf"), quick);
        Side& side = *side_;
        // Puts the real dialogs back in place of Side's answer. They block in an event loop of
        // their own, so something has to operate them from inside that loop; the timer below does.
        side.window.Prompts().startDialogs = [&side](const StartPrefill& given) {
            return RunStartDialogs(&side.window, side.settings, {}, given);
        };
        // Answers each dialog as it opens: notes what it shows and corrects
        // the address.
        QStringList seen;
        // A real timer, not one of the simulated world, because simulated time stands still while
        // a modal dialog waits. It is declared after `seen`, so it is destroyed before the list it
        // writes to.
        QTimer answer;
        connect(&answer, &QTimer::timeout, [&] {
            // Null while no dialog is open; both casts then give null and the tick does nothing.
            // The timer can therefore run through the whole test.
            QWidget* modal = QApplication::activeModalWidget();
            if (auto* start = qobject_cast<StartDialog*>(modal)) {
                seen << QString("start %1 %2").arg(start->Name()).arg(start->Mode());
                start->accept();
            } else if (auto* address = qobject_cast<ServerAddressDialog*>(modal)) {
                // Notes the address before replacing it, so that the test can tell what the dialog
                // offered from what was typed.
                seen << "address " + address->Address();
                address->SetAddress("10.0.0.5");
                address->accept();
            }
        });
        answer.start(5);
        side.window.show();
        world_->RunFor(150);
        QVERIFY(seen.isEmpty());  // the command line answered every question
        QVERIFY(side.window.Session().CancelButton()->isVisible());
        world_->RunFor(30000);
        QCOMPARE(side.messages.size(), std::size_t(1));
        world_->RunFor(10);
        // One visit to each dialog, in this order, with the values of the failed command line
        // already filled in. No entry came from the first attempt, since the list was empty before
        // the time limit.
        QCOMPARE(seen, (QStringList{QString("start Boris %1").arg(MODE_JOIN), "address 10.0.0.77"}));
        world_->RunFor(3000);
        QVERIFY(side.window.Session().Connected());
        // The corrected address replaces the wrong one in the settings. The message count below
        // stays at 1, so the retry succeeded without another box.
        QCOMPARE(side.settings.Server(), QString("10.0.0.5"));
        QVERIFY(!side.window.Session().CancelButton()->isVisible());
        QCOMPARE(side.messages.size(), std::size_t(1));
    }

    void noModeChosenWaitsWithoutLimit() {
        Side& side = *side_;
        side.start = StartChoice{"Boris", MODE_NONE, {}};
        side.window.show();
        // Longer than the 30 s after which a joining client gives up. Without a mode no attempt
        // has begun, so there is nothing to time out: no message, no role, and the window stays.
        world_->RunFor(40000);
        QCOMPARE(side.link.GetRole(), ROLE_NONE);
        QVERIFY(side.messages.empty());
        QVERIFY(side.window.isVisible());
        QCOMPARE(side.window.Status().PaneText(0), QString("Please wait for connection..."));
    }

    void computerOpponentCommand() {
        Side& side = *side_;
        side.start = StartChoice{"Anna", MODE_SERVE, {}};
        world_->RunFor(150);
        side.window.Menus().UpdateCommandStates();
        QAction* f2 = side.window.Menus().ActionFor(CMD_COMPUTER);
        // The path is empty when the computer player's program is not found. The command must then
        // be disabled, which is still checked before the rest is skipped.
        if (side.window.Session().ComputerOpponentPath().isEmpty()) {
            QVERIFY(!f2->isEnabled());
            QSKIP("autoplayer is not built beside the tests");
        }
        QCOMPARE(side.window.Status().PaneText(0),
                 QString("Please wait for connection... F2 - run the computer opponent"));
        QVERIFY(f2->isEnabled());
        // Side's startProgram writes down the command line and reports success, so no process
        // starts and no opponent joins.
        side.window.RunCommand(CMD_COMPUTER);
        QCOMPARE(side.launched.size(), std::size_t(1));
        // One argument: "/" + this computer's name + "/GameServer".
        const QString line = side.launched[0];
        // Everything after the first blank. Side joins the program and its arguments with a blank,
        // so this split needs a program path without blanks.
        const QString argument = line.section(' ', 1);
        QVERIFY(line.section(' ', 0, 0).endsWith("/autoplayer"));
        QVERIFY(argument.startsWith('/') && argument.endsWith("/GameServer") && argument.count('/') == 2);
        // "//GameServer" is what the argument would be with an empty computer name, 12 characters.
        // Anything longer means that a name stands between the two slashes.
        QVERIFY(argument.size() > int(QString("//GameServer").size()));
        // Not offered again, also when no connection results.
        QVERIFY(!f2->isEnabled());
        // Calls the command past its disabled menu item: the command itself must also refuse a
        // second start.
        side.window.RunCommand(CMD_COMPUTER);
        QCOMPARE(side.launched.size(), std::size_t(1));
    }

    // Options, Computer opponent: two radio items, stored as Level at once;
    // F2 passes the expert level as a fourth part of the command line, the
    // standard level as the line it always was. --level chooses for one run.
    void computerLevel() {
        Side& side = *side_;
        TableWindow& w = side.window;
        auto checked = [&w](int command) { return w.Menus().ActionFor(command)->isChecked(); };
        w.Menus().UpdateCommandStates();
        QCOMPARE(w.Options().level, int(LEVEL_STANDARD));
        QVERIFY(checked(CMD_LEVEL_STANDARD) && !checked(CMD_LEVEL_EXPERT));
        QAction* expert = w.Menus().ActionFor(CMD_LEVEL_EXPERT);
        // Exclusive, so choosing one level clears the mark of the other without code of its own.
        QVERIFY(expert->actionGroup() && expert->actionGroup()->isExclusive());
        QCOMPARE(expert->text(), QString("&Expert"));
        QCOMPARE(w.Menus().ActionFor(CMD_LEVEL_STANDARD)->text(), QString("&Standard"));
        QMenu* submenu = nullptr;
        for (QMenu* m : w.findChildren<QMenu*>())
            if (m->actions().contains(expert)) submenu = m;
        QVERIFY(submenu && w.Menus().OptionsMenu()->actions().contains(submenu->menuAction()));
        QCOMPARE(submenu->title(), QString("C&omputer opponent"));

        w.RunCommand(CMD_LEVEL_EXPERT);
        w.Menus().UpdateCommandStates();
        QVERIFY(!checked(CMD_LEVEL_STANDARD) && checked(CMD_LEVEL_EXPERT));
        QCOMPARE(side.settings.Level(), int(LEVEL_EXPERT));
        // Opens the file a second time through a new object. The value must be on disk already,
        // not just in the window's own settings object.
        QCOMPARE(ClientSettings(dir_.filePath("gin.conf")).Level(), int(LEVEL_EXPERT));

        side.start = StartChoice{"Anna", MODE_SERVE, {}};
        world_->RunFor(150);
        if (w.Session().ComputerOpponentPath().isEmpty()) QSKIP("autoplayer is not built beside the tests");
        w.RunCommand(CMD_COMPUTER);
        QCOMPARE(side.launched.size(), std::size_t(1));
        const QString argument = side.launched[0].section(' ', 1);
        // Three slashes instead of the two of the standard level: the computer's name,
        // "GameServer" and "expert" each follow one.
        QVERIFY(argument.startsWith('/') && argument.endsWith("/GameServer/expert") &&
                argument.count('/') == 3);

        // The stored level is read at the next start; --level overrides it
        // for the run and stores nothing.
        side_.reset();
        // The first run has no level on its command line and must take the stored expert level;
        // the second overrides it with standard. `side` and `w` refer to the Side destroyed above,
        // so from here on only side_ may be used.
        for (int run = 0; run < 2; ++run) {
            QuickStart quick;
            if (run == 1) quick.level = LEVEL_STANDARD;
            side_ = std::make_unique<Side>(*world_, "10.0.0.1", dir_.filePath("gin.conf"), quick);
            side_->start = StartChoice{"Anna", MODE_SERVE, {}};
            world_->RunFor(150);
            QCOMPARE(side_->window.Options().level, run == 1 ? int(LEVEL_STANDARD) : int(LEVEL_EXPERT));
            side_->window.RunCommand(CMD_COMPUTER);
            QCOMPARE(side_->launched.size(), std::size_t(1));
            QCOMPARE(side_->launched[0].endsWith("/GameServer/expert"), run == 0);
            // Checked after both runs: the override in the second must not have reached the
            // settings file.
            QCOMPARE(side_->settings.Level(), int(LEVEL_EXPERT));
            // Gives up the address and the settings file before the next run builds a Side on the
            // same two.
            side_.reset();
        }
        side_ = std::make_unique<Side>(*world_, "10.0.0.1", dir_.filePath("gin.conf"));
    }

    // A level chosen while a computer opponent started by this program
    // plays: the status bar says that it applies to the next one.
    void levelChangeDuringAComputerMatchIsExplained() {
        Side& side = *side_;
        TableWindow& w = side.window;
        side.start = StartChoice{"Anna", MODE_SERVE, {}};
        world_->RunFor(150);
        if (w.Session().ComputerOpponentPath().isEmpty()) QSKIP("autoplayer is not built beside the tests");
        // No computer opponent has been started yet, so the choice needs no explanation and the
        // pane keeps its text.
        w.RunCommand(CMD_LEVEL_STANDARD);
        QCOMPARE(w.Status().PaneText(0),
                 QString("Please wait for connection... F2 - run the computer opponent"));
        w.RunCommand(CMD_COMPUTER);
        QCOMPARE(side.launched.size(), std::size_t(1));
        w.RunCommand(CMD_LEVEL_EXPERT);
        QCOMPARE(w.Status().PaneText(0),
                 QString("The expert level applies to the next computer opponent (F2)."));
        QCOMPARE(side.settings.Level(), int(LEVEL_EXPERT));
        w.RunCommand(CMD_LEVEL_STANDARD);  // back to the level it plays at: nothing to say
        // The explanation is shown for a limited time, counted on the simulated clock. Just after
        // that time the pane must show the waiting text again, which also proves that the second
        // choice put up no message of its own.
        world_->RunFor(TableStatusBar::kRefusalMs + 10);
        QCOMPARE(w.Status().PaneText(0),
                 QString("Please wait for connection... F2 - run the computer opponent"));
    }

    void levelOnCommandLine_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("level");
        // In the last column -1 means that the command line chose no level, so the stored one
        // applies; 0 is standard and 1 is expert.
        QTest::newRow("none") << QStringList{"--computer"} << true << -1;
        QTest::newRow("standard") << QStringList{"--computer", "--level", "standard"} << true << 0;
        QTest::newRow("expert") << QStringList{"--computer", "--level", "expert"} << true << 1;
        QTest::newRow("alone") << QStringList{"--level", "expert"} << true << 1;
        // The words are compared with their case: "Expert" is refused as an error, not quietly
        // taken as the expert level.
        QTest::newRow("other word") << QStringList{"--level", "Expert"} << false << -1;
        QTest::newRow("no word") << QStringList{"--level"} << false << -1;
    }
    void levelOnCommandLine() {
        QFETCH(QStringList, arguments);
        QFETCH(bool, ok);
        QFETCH(int, level);
        // The parser expects the program's name as the first argument, as
        // QCoreApplication::arguments() supplies it. Without it the first option would be taken
        // for the name.
        arguments.prepend("gin");
        const CommandLineResult r = ParseCommandLine(arguments);
        QCOMPARE(r.ok, ok);
        if (ok)
            QCOMPARE(r.quick.level, level);
        else
            QVERIFY(!r.error.isEmpty());
    }

    // The opponent joins the waiting server: with the start notice on, the
    // start sound and a request for attention; a window on screen stays on
    // screen, and one the player minimised stays minimised.
    void opponentJoinAsksForAttention_data() {
        QTest::addColumn<bool>("noticeOn");
        QTest::addColumn<bool>("minimised");
        QTest::newRow("notice on") << true << false;
        QTest::newRow("notice on, minimised") << true << true;
        QTest::newRow("notice off") << false << false;
    }
    void opponentJoinAsksForAttention() {
        QFETCH(bool, noticeOn);
        QFETCH(bool, minimised);
        TableWindow& w = side_->window;
        // The command is a toggle, so it runs only if the present state is not the wanted one. A
        // startNotice of 0 means that the notice is on.
        if ((w.Options().startNotice == 0) != noticeOn) w.RunCommand(CMD_START_NOTICE);
        QCOMPARE(w.Options().startNotice == 0, noticeOn);
        if (minimised)
            w.showMinimized();
        else
            w.show();
        // The wait is made in both cases because it also lets pending window events pass. A
        // minimised window need not be exposed, so there the outcome does not count.
        QVERIFY(QTest::qWaitForWindowExposed(&w) || minimised);
        int changes = 0;
        // Counts changes of the window's state. The final state alone would not reveal a window
        // that was minimised and restored in between. Returning false lets each event go on to the
        // window.
        struct StateWatch : QObject {
            int* changes;
            bool eventFilter(QObject*, QEvent* e) override {
                if (e->type() == QEvent::WindowStateChange) ++*changes;
                return false;
            }
        } watch;
        watch.changes = &changes;
        // Installed after the window was shown or minimised, so that the state changes the test
        // itself caused are not counted.
        w.installEventFilter(&watch);
        w.Session().OnNetNotify(NOTIFY_CLIENT_JOINED);
        // Lets events that were queued by the notification arrive while the filter is still in
        // place; without this a late state change would go uncounted.
        QCoreApplication::processEvents();
        w.removeEventFilter(&watch);
        QCOMPARE(w.AttentionRequests(), noticeOn ? 1 : 0);
        QCOMPARE(std::count(side_->sounds.begin(), side_->sounds.end(), QString("start.wav")),
                 noticeOn ? 1 : 0);
        QCOMPARE(w.isMinimized(), minimised);
        QCOMPARE(changes, 0);  // never minimised and restored behind the player's back
        QVERIFY(w.Session().Connected());
    }

    void commandLine_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("computer");
        // A mode of -1 means that the command line chose none. The others are written as numbers:
        // 0 serve, 1 join, 2 lookup, 3 host online, 4 invite.
        QTest::newRow("nothing") << QStringList{} << true << -1 << ""
                                 << "" << false;
        QTest::newRow("serve") << QStringList{"--serve", "--name", "Anna"} << true << 0 << "Anna"
                               << "" << false;
        QTest::newRow("join") << QStringList{"--join", "host.lan"} << true << 1 << ""
                              << "host.lan" << false;
        QTest::newRow("lookup") << QStringList{"--lookup", "http://lobby/"} << true << 2 << ""
                                << "http://lobby/" << false;
        // Playing the computer means serving, so the option sets mode 0 as well as its own flag.
        QTest::newRow("computer") << QStringList{"--computer", "--name", "Player"} << true << 0 << "Player"
                                  << "" << true;
        // The name message carries 15 bytes: cut between characters, never inside one.
        QTest::newRow("long name") << QStringList{"--serve", "--name", "ÄÖÜäöüßÄÖÜäöüß"} << true << 0
                                   << "ÄÖÜäöüß"
                                   << "" << false;
        // Thirteen plain letters and the 2 bytes of the last one make exactly 15, so the name
        // stays whole. In the next row one more letter makes 16; the last character goes entirely
        // and 14 bytes remain.
        QTest::newRow("name of 15 bytes")
            << QStringList{"--serve", "--name", "abcdefghijklmé"} << true << 0 << "abcdefghijklmé"
            << "" << false;
        QTest::newRow("name of 16 bytes")
            << QStringList{"--serve", "--name", "abcdefghijklmné"} << true << 0 << "abcdefghijklmn"
            << "" << false;
        QTest::newRow("two modes") << QStringList{"--serve", "--join", "x"} << false << -1 << ""
                                   << "" << false;
        QTest::newRow("host online") << QStringList{"--host-online", "lobby:8080", "--name", "Ann"} << true
                                     << 3 << "Ann"
                                     << "lobby:8080" << false;
        // The code follows the option and the lobby stands as a separate word. That word is
        // required here, and with other modes a loose word is an error, as the rows below show.
        QTest::newRow("invite") << QStringList{"--invite", "k7x-2qf", "http://lobby:8080"} << true << 4 << ""
                                << "http://lobby:8080" << false;
        QTest::newRow("invite without lobby") << QStringList{"--invite", "k7x-2qf"} << false << -1 << ""
                                              << "" << false;
        QTest::newRow("invite, two lobbies")
            << QStringList{"--invite", "k7x-2qf", "a", "b"} << false << -1 << ""
            << "" << false;
        QTest::newRow("lobby without invite") << QStringList{"--host-online", "a", "b"} << false << -1 << ""
                                              << "" << false;
        QTest::newRow("stray word") << QStringList{"extra"} << false << -1 << ""
                                    << "" << false;
        QTest::newRow("unknown option") << QStringList{"--fast"} << false << -1 << ""
                                        << "" << false;
    }
    void commandLine() {
        QFETCH(QStringList, arguments);
        QFETCH(bool, ok);
        QFETCH(int, mode);
        QFETCH(QString, name);
        QFETCH(QString, address);
        QFETCH(bool, computer);
        arguments.prepend("gin");
        const CommandLineResult r = ParseCommandLine(arguments);
        QCOMPARE(r.ok, ok);
        // For a refused command line the rows define nothing but the refusal, so the remaining
        // columns are not compared.
        if (!ok) return;
        QCOMPARE(r.quick.mode, mode);
        QCOMPARE(r.quick.name, name);
        QCOMPARE(r.quick.address, address);
        QCOMPARE(r.quick.computer, computer);
        QCOMPARE(r.quick.Active(), mode >= 0);
        // The code is passed on as typed, in lower case and with its hyphen; the parser does not
        // tidy it.
        QCOMPARE(r.quick.invite, mode == 4 ? QStringLiteral("k7x-2qf") : QString());
    }
};

// Supplies main with a QApplication, which the widgets need, and runs the private slots. The moc
// file is included below because a class with Q_OBJECT is defined in this source file and not in a
// header.
QTEST_MAIN(TableWindowTest)
#include "TableWindowTest.moc"
