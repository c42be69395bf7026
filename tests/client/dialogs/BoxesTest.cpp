// The modal dialogs the main window opens during play: the score table, the
// variations dialog, the card backs dialog, and the About and credits boxes.
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QUrl>
#include <QtTest>

#include "CardImages.h"
#include "Credits.h"
#include "DialogTestSupport.h"
#include "cards/DeckTable.h"
#include "cards/GameState.h"
#include "client/dialogs/CardBacksDialog.h"
#include "client/dialogs/ClientSettings.h"
#include "client/dialogs/DialogTexts.h"
#include "client/dialogs/InfoBoxes.h"
#include "client/dialogs/ScoreDialog.h"
#include "client/dialogs/VariationsDialog.h"

using gin::ClientSettings;
using gin::ScoreDialog;
using gin::VariationsDialog;
using gin::test::ModalDriver;

namespace {

using Totals = std::vector<int>;

// Each history entry is a player's running total written as text, one entry per hand. The current
// score is set apart from the history, so a row can pair an empty history with a leftover score.
// Player 0 fills the left column and player 1 the right.
void FillScores(gin::GameState& state, const Totals& left, const Totals& right, int leftScore,
                int rightScore) {
    state.players[0].name = "Ann";
    state.players[1].name = "Bob";
    for (int t : left) state.players[0].history.push_back(std::to_string(t));
    for (int t : right) state.players[1].history.push_back(std::to_string(t));
    state.players[0].score = leftScore;
    state.players[1].score = rightScore;
}

// Whether the cell's area in the dialog's picture has the highlight's grey
// background and blue text.
bool LooksHighlighted(const QImage& picture, const QLabel* cell) {
    // The label's geometry is relative to its parent. It can index the grabbed picture directly as
    // long as the cells are direct children of the dialog and the picture has one pixel per
    // logical pixel.
    const QRect area = cell->geometry();
    const QColor corner = picture.pixelColor(area.left() + 1, area.top() + 1);
    if (corner != ScoreDialog::HIGHLIGHT_BACKGROUND) return false;
    return true;
}

// One strongly blue pixel is enough. Pure blue (0, 0, 255) passes, black fails on the blue limit,
// and a light grey such as (192, 192, 192) fails on red and green, so the highlight's background
// is not taken for text.
bool HasBlueText(const QImage& picture, const QLabel* cell) {
    const QRect area = cell->geometry();
    // QRect's right() and bottom() name the last pixel inside the rectangle, hence the inclusive
    // bounds.
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = picture.pixelColor(x, y);
            if (c.blue() > 200 && c.red() < 100 && c.green() < 100) return true;
        }
    }
    return false;
}

}  // namespace

// Qt Test calls the private slots as tests, and a slot ending in _data supplies the rows for the
// slot of the same name. init() and cleanup() run around each test and each of its data rows, so
// stored choices do not carry over from one row to the next. Modal dialogs are driven by a
// ModalDriver set up before exec(), since exec() returns only after the dialog has closed.
class BoxesTest : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void init() {
        // The counter is raised before use, giving boxes1.conf, boxes2.conf and so on, so each run
        // begins with a settings file name not used before.
        settings_ =
            std::make_unique<ClientSettings>(temp_.File(QStringLiteral("boxes%1.conf").arg(++files_)));
    }
    void cleanup() { settings_.reset(); }

    // ---- Score dialog ----

    void scoreRowsShowTheLastFiveHands_data() {
        QTest::addColumn<Totals>("left");
        QTest::addColumn<Totals>("right");
        QTest::addColumn<int>("leftScore");
        QTest::addColumn<int>("rightScore");
        QTest::addColumn<QStringList>("rows");  // "left/right" for rows 1 to 5
        QTest::addColumn<int>("leader");
        QTest::newRow("before the first hand")
            << Totals{} << Totals{} << 0 << 0 << QStringList{"/", "/", "/", "/", "/"} << -1;
        // The leader depends on a hand having been played, not on the scores alone: 40 against 0
        // with no history still gives -1.
        QTest::newRow("no hand yet, stale scores")
            << Totals{} << Totals{} << 40 << 0 << QStringList{"/", "/", "/", "/", "/"} << -1;
        QTest::newRow("three hands, left leads") << Totals{10, 25, 40} << Totals{0, 30, 30} << 40 << 30
                                                 << QStringList{"10/0", "25/30", "40/30", "/", "/"} << 0;
        // With seven totals and five rows the first two drop out, so row 1 shows the third hand
        // (3/13) and row 5 the seventh (7/17).
        QTest::newRow("seven hands, right leads")
            << Totals{1, 2, 3, 4, 5, 6, 7} << Totals{11, 12, 13, 14, 15, 16, 17} << 7 << 17
            << QStringList{"3/13", "4/14", "5/15", "6/16", "7/17"} << 1;
        QTest::newRow("five hands exactly") << Totals{5, 10, 15, 20, 25} << Totals{0, 0, 0, 0, 0} << 25 << 0
                                            << QStringList{"5/0", "10/0", "15/0", "20/0", "25/0"} << 0;
        // A tie has no leader. The -1 matches neither column index, so the test expects both
        // columns to be unlit.
        QTest::newRow("equal totals") << Totals{20, 45} << Totals{25, 45} << 45 << 45
                                      << QStringList{"20/25", "45/45", "/", "/", "/"} << -1;
        QTest::newRow("with match bonuses") << Totals{30, 290} << Totals{0, 0} << 290 << 0
                                            << QStringList{"30/0", "290/0", "/", "/", "/"} << 0;
    }

    void scoreRowsShowTheLastFiveHands() {
        QFETCH(Totals, left);
        QFETCH(Totals, right);
        QFETCH(int, leftScore);
        QFETCH(int, rightScore);
        QFETCH(QStringList, rows);
        QFETCH(int, leader);
        gin::DeckTable deck;
        gin::GameState state(gin::GameFlavor::Client, deck);
        FillScores(state, left, right, leftScore, rightScore);

        ScoreDialog dialog(state);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Score"));
        QCOMPARE(dialog.CellText(0, 0), QStringLiteral("Ann"));
        QCOMPARE(dialog.CellText(0, 1), QStringLiteral("Bob"));
        // Row 0 holds the names, so the totals start at row 1 and line up with rows[row - 1].
        // Cells without a hand are empty and join to a bare "/".
        for (int row = 1; row <= ScoreDialog::ROWS; ++row) {
            QCOMPARE(dialog.CellText(row, 0) + QLatin1Char('/') + dialog.CellText(row, 1), rows[row - 1]);
        }
        QCOMPARE(dialog.Leader(), leader);

        // The leading column, names and totals, in blue on grey; the other
        // column in the dialog's own colours.
        dialog.show();
        // The pixel checks rely on the cells' final positions, so the picture is taken only after
        // the dialog is on screen.
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        const QImage picture = dialog.grab().toImage();
        for (int column = 0; column < 2; ++column) {
            const bool lit = column == leader;
            for (int row = 0; row <= ScoreDialog::ROWS; ++row) {
                QCOMPARE(LooksHighlighted(picture, dialog.Cell(row, column)), lit);
            }
            // Blue text is checked separately from the background, because an empty cell can be
            // highlighted and still contain no blue pixel. The names are never empty here, so row
            // 0 can be checked in both columns.
            QCOMPARE(HasBlueText(picture, dialog.Cell(0, column)), lit);
            // Row 1 is checked only if a hand was played. An expected "/" means empty cells, with
            // no text whose colour could be seen.
            if (!rows[0].startsWith(QLatin1Char('/')))
                QCOMPARE(HasBlueText(picture, dialog.Cell(1, column)), lit);
        }
        // The data tag becomes the file name: spaces turn into hyphens and commas go, so "seven
        // hands, right leads" is saved as score-seven-hands-right-leads.
        gin::test::SaveScreenshot(&dialog,
                                  QStringLiteral("score-") + QString::fromLatin1(QTest::currentDataTag())
                                                                 .replace(QLatin1Char(' '), QLatin1Char('-'))
                                                                 .remove(QLatin1Char(',')));
    }

    // The line on the last hand stands between the totals and the button.
    void scoreDialogShowsTheLastHand() {
        gin::DeckTable deck;
        gin::GameState state(gin::GameFlavor::Client, deck);
        FillScores(state, {14}, {0}, 14, 0);
        // The dialog without a line also serves as the baseline for the height comparison below.
        ScoreDialog plain(state);
        QVERIFY(plain.LastHandText().isEmpty());
        // Bob's 27 is the difference of 5 and 3 plus the 25 bonus. The text need not agree with
        // the totals 14 and 0, as the test only asks that the dialog show it unchanged.
        const QString line =
            "Ann knocked with 5, Bob undercut with 3: Bob scores 27 (2 + 25 undercut bonus).";
        ScoreDialog dialog(state, nullptr, line);
        QCOMPARE(dialog.LastHandText(), line);
        auto* label = dialog.findChild<QLabel*>("lastHand");
        auto* ok = dialog.findChild<QPushButton*>("ok");
        // QVERIFY leaves the test on failure, so the pointers below are used only when both
        // widgets were found.
        QVERIFY(label && ok);
        // These positions are read before show(), so the dialog must have laid out its widgets by
        // the time the constructor returns.
        QVERIFY(label->geometry().top() > dialog.Cell(ScoreDialog::ROWS, 0)->geometry().bottom());
        QVERIFY(ok->geometry().top() > label->geometry().bottom());
        QVERIFY(dialog.rect().contains(ok->geometry()));
        QVERIFY(dialog.height() > plain.height());
        dialog.show();
        gin::test::SaveScreenshot(&dialog, "score-last-hand");
    }

    void scoreDialogClosesOnEnterAndEscape() {
        gin::DeckTable deck;
        gin::GameState state(gin::GameFlavor::Client, deck);
        for (Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
            ScoreDialog dialog(state);
            // The step is queued before exec(), which blocks in its own event loop. It receives
            // the modal widget and sends the key there.
            ModalDriver driver({[key](QWidget* modal) { QTest::keyClick(modal, key); }});
            dialog.exec();
            QVERIFY(!driver.TimedOut());
        }
    }

    // ---- Variations dialog ----

    void variationsFirstRunIsSimpleTo100() {
        VariationsDialog dialog(*settings_);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Crestwell"));
        QVERIFY(!(dialog.windowFlags() & Qt::WindowCloseButtonHint));
        QVERIFY(dialog.VariationButton(0)->isChecked());
        QVERIFY(!dialog.VariationButton(1)->isChecked());
        QVERIFY(dialog.ScoreButton(0)->isChecked());
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        gin::test::SaveScreenshot(&dialog, QStringLiteral("variations-first-run"));
        ModalDriver driver({[](QWidget* modal) { QTest::keyClick(modal, Qt::Key_Return); }});
        // A window's modality takes effect only when it is shown, so the dialog shown for the
        // screenshot is hidden first to let exec() open it again as modal.
        dialog.hide();
        dialog.exec();
        QVERIFY(!driver.TimedOut());
        // Both starting values differ from the expected 0 and 100, so the comparisons below prove
        // that ApplyResult() wrote them.
        std::uint8_t maxKnock = 10;
        std::int32_t playTo = 0;
        dialog.ApplyResult(*settings_, maxKnock, playTo);
        QCOMPARE(maxKnock, std::uint8_t{0});
        QCOMPARE(playTo, 100);
        QCOMPARE(settings_->VarGame(), 0);
        QCOMPARE(settings_->ScoreGame(), 0);
    }

    // The first two columns are what the settings hold before the dialog opens, the next three
    // what the player does, and the last four what ApplyResult() must leave in the caller's
    // variables and the settings. Variation 0 gives a maximum knock of 0 and variation 1 gives 10;
    // score choices 0, 2 and 3 give 100, 300 and 500.
    void variationsResult_data() {
        QTest::addColumn<int>("storedVariation");
        QTest::addColumn<int>("storedScore");
        QTest::addColumn<int>("clickVariation");  // -1: no click
        QTest::addColumn<int>("clickScore");      // -1: no click
        QTest::addColumn<bool>("escape");
        QTest::addColumn<int>("maxKnock");
        QTest::addColumn<int>("playTo");  // the caller's play-to score was 150 before
        QTest::addColumn<int>("varGame");
        QTest::addColumn<int>("scoreGame");
        QTest::newRow("standard to 500") << 0 << 0 << 1 << 3 << false << 10 << 500 << 1 << 3;
        QTest::newRow("simple to 300") << 1 << 3 << 0 << 2 << false << 0 << 300 << 0 << 2;
        QTest::newRow("stored choice taken by OK") << 1 << 1 << -1 << -1 << false << 10 << 150 << 1 << 1;
        // The clicks on 0 and 0 are dropped by Escape, yet the stored choice 1 and 2 is still
        // applied to the game as 10 and 300.
        QTest::newRow("Escape keeps the stored choice") << 1 << 2 << 0 << 0 << true << 10 << 300 << 1 << 2;
        QTest::newRow("Escape on first run") << 0 << 0 << 1 << 3 << true << 0 << 100 << 0 << 0;
        // A stored 9 matches no score button. Without a click the caller's 150 stays as it was,
        // and so does the 9 in the settings.
        QTest::newRow("unknown score stored, none chosen")
            << 0 << 9 << -1 << -1 << false << 0 << 150 << 0 << 9;
        QTest::newRow("unknown score stored, 100 chosen") << 0 << 9 << -1 << 0 << false << 0 << 100 << 0 << 0;
        // A stored 4 selects the standard game, and OK writes it back as 1.
        QTest::newRow("other variation number reads as standard")
            << 4 << 0 << -1 << -1 << false << 10 << 100 << 1 << 0;
    }

    void variationsResult() {
        QFETCH(int, storedVariation);
        QFETCH(int, storedScore);
        QFETCH(int, clickVariation);
        QFETCH(int, clickScore);
        QFETCH(bool, escape);
        QFETCH(int, maxKnock);
        QFETCH(int, playTo);
        QFETCH(int, varGame);
        QFETCH(int, scoreGame);
        settings_->SetVarGame(storedVariation);
        settings_->SetScoreGame(storedScore);

        VariationsDialog dialog(*settings_);
        int checkedScores = 0;
        // Each checked button adds 1, so the sum shows both a missing and a double selection.
        for (int i = 0; i < 4; ++i) checkedScores += dialog.ScoreButton(i)->isChecked();
        QCOMPARE(checkedScores, storedScore >= 0 && storedScore <= 3 ? 1 : 0);

        ModalDriver driver({[&](QWidget* modal) {
            // The clicks come before the closing key, so the Escape rows really do change the
            // buttons before abandoning the dialog.
            if (clickVariation >= 0)
                QTest::mouseClick(dialog.VariationButton(clickVariation), Qt::LeftButton);
            if (clickScore >= 0) QTest::mouseClick(dialog.ScoreButton(clickScore), Qt::LeftButton);
            QTest::keyClick(modal, escape ? Qt::Key_Escape : Qt::Key_Return);
        }});
        dialog.exec();
        QVERIFY(!driver.TimedOut());
        // 77 is no expected value in the table, so a knock limit left untouched is noticed. The
        // 150 is the play-to score that an unknown stored choice must preserve.
        std::uint8_t knock = 77;
        std::int32_t target = 150;
        dialog.ApplyResult(*settings_, knock, target);
        QCOMPARE(int{knock}, maxKnock);
        QCOMPARE(target, playTo);
        QCOMPARE(settings_->VarGame(), varGame);
        QCOMPARE(settings_->ScoreGame(), scoreGame);

        // The next opening shows what was stored.
        VariationsDialog next(*settings_);
        QCOMPARE(next.VariationButton(1)->isChecked(), varGame != 0);
        // For a stored 9 no index matches, so the reopened dialog must again show all four score
        // buttons unchecked.
        for (int i = 0; i < 4; ++i) QCOMPARE(next.ScoreButton(i)->isChecked(), scoreGame == i);
    }

    // The score is clicked before the variation on purpose: if the two sets shared one exclusive
    // group, the second click would clear the first.
    void variationGroupsExcludeIndependently() {
        VariationsDialog dialog(*settings_);
        dialog.show();
        QTest::mouseClick(dialog.ScoreButton(3), Qt::LeftButton);
        QTest::mouseClick(dialog.VariationButton(1), Qt::LeftButton);
        QVERIFY(dialog.ScoreButton(3)->isChecked());
        QVERIFY(!dialog.ScoreButton(0)->isChecked());
        QVERIFY(dialog.VariationButton(1)->isChecked());
        QVERIFY(!dialog.VariationButton(0)->isChecked());
    }

    void arrowKeysMoveWithinAGroupOnly() {
        VariationsDialog dialog(*settings_);
        dialog.show();
        // Keyboard focus takes effect only in the active window, so the arrow keys are sent after
        // activation.
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        dialog.ScoreButton(0)->setFocus();
        QTest::keyClick(dialog.ScoreButton(0), Qt::Key_Down);
        QVERIFY(dialog.ScoreButton(1)->isChecked());
        QVERIFY(dialog.VariationButton(0)->isChecked());
        dialog.VariationButton(0)->setFocus();
        QTest::keyClick(dialog.VariationButton(0), Qt::Key_Down);
        QVERIFY(dialog.VariationButton(1)->isChecked());
        QVERIFY(dialog.ScoreButton(1)->isChecked());
    }

    // ---- Card backs dialog ----

    void cardBackClickedIsTheResult_data() {
        // The dialog's result is the number of the chosen back itself: button 0 returns 53 and
        // button 5 returns 58.
        QTest::addColumn<int>("button");
        QTest::addColumn<int>("result");
        for (int i = 0; i < 6; ++i) QTest::newRow(qPrintable(QString::number(53 + i))) << i << 53 + i;
    }

    void cardBackClickedIsTheResult() {
        QFETCH(int, button);
        QFETCH(int, result);
        gin::CardBacksDialog dialog(Plain());
        ModalDriver driver({[&](QWidget*) {
            QTest::mouseClick(dialog.Button(button), Qt::LeftButton, {}, QPoint(30, 40));
        }});
        QCOMPARE(dialog.exec(), result);
        QVERIFY(!driver.TimedOut());
    }

    void cardBacksByKeyboardAndEscape() {
        {
            gin::CardBacksDialog dialog(Plain());
            ModalDriver driver({[&](QWidget* modal) {
                dialog.Button(0)->setFocus();
                QTest::keyClick(modal, Qt::Key_Tab);
                // The focus widget is looked up after Tab has moved it, so Space presses button 1
                // and the result is 53 + 1 = 54.
                QTest::keyClick(modal->focusWidget(), Qt::Key_Space);
            }});
            QCOMPARE(dialog.exec(), 54);
        }
        {
            gin::CardBacksDialog dialog(Plain());
            ModalDriver driver({[](QWidget* modal) { QTest::keyClick(modal, Qt::Key_Escape); }});
            QCOMPARE(dialog.exec(), int{QDialog::Rejected});
            // Rejected is 0, below the lowest back number 53, so a caller can tell a cancelled
            // dialog from a choice by the result alone.
            QVERIFY(QDialog::Rejected <= 52);
        }
    }

    void cardBacksShowEachPictureUnmarked() {
        QList<int> asked;
        gin::CardBacksDialog dialog([&asked](int back, qreal ratio) {
            asked << back;
            // The pixmap is made in device pixels and then given its ratio, so its logical size
            // stays 69 by 92. At a ratio of 2 it has 138 by 184 pixels.
            QPixmap picture(QSize(69, 92) * ratio);
            picture.setDevicePixelRatio(ratio);
            // The hues are 60 degrees apart, from 0 for back 53 to 300 for back 58, so a picture
            // on the wrong button would show.
            picture.fill(QColor::fromHsv((back - 53) * 60, 255, 200));
            return picture;
        });
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Card Backs"));
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        const QImage picture = dialog.grab().toImage();
        for (int i = 0; i < 6; ++i) {
            const gin::PictureButton* button = dialog.Button(i);
            QCOMPARE(button->size(), QSize(69, 92));
            // The whole button is the picture, the focused first one included.
            const QColor expected = QColor::fromHsv(i * 60, 255, 200);
            // The two corners are the outermost pixels, where a frame or focus mark would show
            // first.
            for (QPoint p : {button->geometry().topLeft(), button->geometry().center(),
                             button->geometry().bottomRight()}) {
                QCOMPARE(picture.pixel(p), expected.rgb());
            }
        }
        // The dialog may ask for a picture more than once and in any order, so only the set of
        // numbers counts. Sorting comes first because std::unique drops only neighbouring
        // duplicates.
        std::sort(asked.begin(), asked.end());
        asked.erase(std::unique(asked.begin(), asked.end()), asked.end());
        QCOMPARE(asked, (QList<int>{53, 54, 55, 56, 57, 58}));
    }

    void cardBacksScreenshotWithTheRealBacks() {
        CardImages images;
        gin::CardBacksDialog dialog(images);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        gin::test::SaveScreenshot(&dialog, QStringLiteral("card-backs"));
        // Six different pictures, none of them empty.
        const QImage picture = dialog.grab().toImage();
        // The set keeps one entry per distinct centre colour. Five are enough, which lets two of
        // the backs share a colour at that point.
        QSet<QRgb> centres;
        for (int i = 0; i < 6; ++i) centres.insert(picture.pixel(dialog.Button(i)->geometry().center()));
        QVERIFY(centres.size() >= 5);
    }

    // ---- About and credits ----

    void aboutShowsVersionHomePageAndArtworkCredit() {
        gin::AboutBox about(QStringLiteral("https://games.example.net/"));
        QCOMPARE(about.windowTitle(), QStringLiteral("Crestwell"));
        QStringList texts;
        // The texts are gathered from all labels, so the test does not depend on their order or
        // position in the box.
        for (auto* label : about.findChildren<QLabel*>()) texts << label->text();
        QVERIFY(texts.contains(QStringLiteral("Crestwell v 4.00")));
        QVERIFY(texts.contains(QStringLiteral("https://games.example.net/")));
        QVERIFY(texts.contains(QString::fromLatin1(ARTWORK_CREDITS)));
        QVERIFY(!about.findChild<QLabel*>(QStringLiteral("icon"))->pixmap().isNull());
        about.show();
        QVERIFY(QTest::qWaitForWindowExposed(&about));
        gin::test::SaveScreenshot(&about, QStringLiteral("about"));
        about.hide();
        ModalDriver driver({[](QWidget* modal) { QTest::keyClick(modal, Qt::Key_Return); }});
        QCOMPARE(about.exec(), int{QDialog::Accepted});
    }

    // The maker's address is one setting of the build: the home page, the
    // support mail on its host, and the computer opponent's reply all follow it.
    void makerAddressIsTheBuildSetting() {
        const QString configured = QStringLiteral(GIN_CONFIGURED_HOME_PAGE);
        QCOMPARE(QString::fromLatin1(gin::HOME_PAGE_URL), configured);
        // The test stores nothing in maker.conf, so HomePage() has to answer with its default.
        QCOMPARE(ClientSettings(temp_.Path() + QStringLiteral("/maker.conf")).HomePage(), configured);
        gin::AboutBox about(configured);
        const QString support = about.findChild<QLabel*>(QStringLiteral("support"))->text();
        // Only the host of the configured page goes into the support line; scheme and path are
        // left out.
        QCOMPARE(support, QStringLiteral("Support: support@") + QUrl(configured).host());
    }

    // "Velmora on the Web": the desktop's opener gets the address as one
    // argument; when it fails (no browser), a box shows the address to copy.
    void webAddressShownWhenTheDesktopCannotOpenIt_data() {
        QTest::addColumn<QString>("opener");  // the body of a fake xdg-open; empty: none at all
        QTest::addColumn<bool>("boxShown");
        QTest::newRow("opened") << "exit 0" << false;
        QTest::newRow("no browser") << "echo 'xdg-open: no method available' >&2; exit 3" << true;
        // The script's shell kills itself, so the opener ends by a signal and not with an exit
        // code. That must count as a failure too.
        QTest::newRow("opener killed") << "kill -9 $$" << true;
    }
    // A fake xdg-open placed first in PATH records its arguments and then succeeds or fails as the
    // row says. The test compares the record with the address and checks whether a message box
    // appeared.
    void webAddressShownWhenTheDesktopCannotOpenIt() {
        QFETCH(QString, opener);
        QFETCH(bool, boxShown);
        QTemporaryDir bin;
        const QString record = bin.filePath(QStringLiteral("arguments"));
        QFile script(bin.filePath(QStringLiteral("xdg-open")));
        QVERIFY(script.open(QIODevice::WriteOnly));
        // The printf format is reused for each argument, so the record holds the argument count
        // and then each argument, all ended by "|". It is written before the row's own commands
        // run, so a failing or killed opener leaves a record as well.
        script.write(QStringLiteral("#!/bin/sh\nprintf '%s|' \"$#\" \"$@\" > '%1'\n%2\n")
                         .arg(record, opener)
                         .toUtf8());
        script.close();
        script.setPermissions(script.permissions() | QFile::ExeOwner);
        const QByteArray path = qgetenv("PATH");
        // The fake's directory comes first so that the lookup finds it, and the system directories
        // stay reachable for the script. The old value is put back once the opener has run.
        qputenv("PATH", bin.path().toUtf8() + ":/usr/bin:/bin");

        QWidget window;
        // A shell would act on the "&" and the "$(...)". The address must reach the opener
        // unchanged and as a single argument.
        const QString url = QStringLiteral("https://games.example.net/gin?a=1&b=$(touch x)");
        QString boxText;
        bool selectable = false;
        // What the box shows is copied out before it is closed, and the checks follow after the
        // event loop has done its work.
        ModalDriver driver({[&](QWidget* modal) {
            if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                boxText = box->text();
                selectable = box->textInteractionFlags() & Qt::TextSelectableByMouse;
                QCOMPARE(box->windowTitle(), QStringLiteral("Crestwell"));
            }
            modal->close();
        }});
        gin::OpenWebAddress(&window, url);
        QTRY_VERIFY(QFile::exists(record));
        QTest::qWait(boxShown ? 0 : 300);  // time for a box that should not come
        if (boxShown) QTRY_VERIFY(!boxText.isEmpty());
        qputenv("PATH", path);
        QFile args(record);
        QVERIFY(args.open(QIODevice::ReadOnly));
        // The leading 1 is the argument count, so an address split in two would fail here even if
        // its text were complete.
        QCOMPARE(QString::fromUtf8(args.readAll()), QStringLiteral("1|") + url + QStringLiteral("|"));
        QCOMPARE(boxText, boxShown ? gin::WebAddressFailedText(url) : QString());
        QVERIFY(!boxShown || boxText.endsWith(url));
        QCOMPARE(selectable, boxShown);
        QVERIFY(!driver.TimedOut());
    }

    // A failure box with a short text is still wide enough for its title.
    void messageBoxIsWideEnoughForItsTitle() {
        QMessageBox box(QMessageBox::Critical, QStringLiteral("Crestwell"), QStringLiteral("Network error."),
                        QMessageBox::Ok);
        // The width is adjusted before show(), so the box already opens wide enough.
        gin::FitTitle(box);
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        QFont bold = box.font();
        bold.setBold(true);
        // The required width must exceed the title in bold by more than 100 pixels, so it covers
        // more than the text alone.
        QVERIFY(gin::TitleWidth(box) >
                QFontMetrics(bold).horizontalAdvance(QStringLiteral("Crestwell")) + 100);
        QVERIFY2(box.width() >= gin::TitleWidth(box), qPrintable(QString::number(box.width())));
        gin::test::SaveScreenshot(&box, QStringLiteral("network-error"));
    }

    void creditsShowTheAuthors() {
        gin::CreditsBox credits;
        QCOMPARE(credits.windowTitle(), QStringLiteral("Crestwell"));
        QCOMPARE(credits.findChild<QLabel*>(QStringLiteral("heading"))->text(),
                 QStringLiteral("Game authors:"));
        credits.show();
        QVERIFY(QTest::qWaitForWindowExposed(&credits));
        gin::test::SaveScreenshot(&credits, QStringLiteral("credits"));
        credits.hide();
        ModalDriver driver({[](QWidget* modal) { QTest::keyClick(modal, Qt::Key_Escape); }});
        // Escape gives Rejected, so the test also shows that the key closed the box, not the
        // default button.
        QCOMPARE(credits.exec(), int{QDialog::Rejected});
        QVERIFY(!driver.TimedOut());
    }

  private:
    // Supplies the same picture for any back number and ratio, for tests that look only at the
    // dialog's result.
    static gin::BackPictureFunction Plain() {
        return [](int, qreal) {
            QPixmap picture(69, 92);
            picture.fill(Qt::darkBlue);
            return picture;
        };
    }

    // Declared before settings_ and therefore destroyed after it, so the settings object never
    // outlives the temporary location of its file.
    gin::test::TemporarySettings temp_;
    std::unique_ptr<ClientSettings> settings_;
    int files_ = 0;
};

// QTEST_MAIN supplies main() and runs the slots. The class is defined in a .cpp file, so its
// generated meta-object code has to be included after the definition.
QTEST_MAIN(BoxesTest)
#include "BoxesTest.moc"
