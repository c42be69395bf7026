// The start dialog and the server-address dialog, alone and run in order by
// RunStartDialogs with the settings they read and store.
#include <QClipboard>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

#include "DialogTestSupport.h"
#include "client/dialogs/ClientSettings.h"
#include "client/dialogs/DialogTexts.h"
#include "client/dialogs/StartDialogs.h"

using gin::ClientSettings;
using gin::StartDialog;
using gin::test::ModalDriver;

namespace {

// Sends the key to the widget that has the focus inside the dialog, or to the dialog if there is
// none. Return typed in a line edit is passed on to the QDialog, which presses its default button,
// so this stands for a player pressing Enter.
void Press(QWidget* dialog, Qt::Key key) {
    QTest::keyClick(dialog->focusWidget() ? dialog->focusWidget() : dialog, key);
}

// Collects the visible wording of a dialog from its labels, buttons and group titles, at any
// depth. The separator keeps a searched phrase from matching across the end of one text and the
// start of the next.
QString Texts(QWidget* dialog) {
    QStringList texts;
    for (auto* label : dialog->findChildren<QLabel*>()) texts << label->text();
    for (auto* button : dialog->findChildren<QAbstractButton*>()) texts << button->text();
    for (auto* group : dialog->findChildren<QGroupBox*>()) texts << group->title();
    return texts.join(QLatin1Char('|'));
}

}  // namespace

// RunStartDialogs blocks in exec(), so the tests that open its dialogs prepare a ModalDriver
// first, let its steps act from inside the event loop, and compare the captured locals after the
// call returns. A QVERIFY that fails in a step leaves only that step; the dialog then stays open
// until the watchdog closes it, and TimedOut reports that.
class StartDialogsTest : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    // Runs before each test and each data row. The growing number gives a fresh file every time,
    // start1.conf first, so nothing stored by an earlier row, on disk or in QSettings' cache, can
    // reach the next one.
    void init() {
        settings_ =
            std::make_unique<ClientSettings>(temp_.File(QStringLiteral("start%1.conf").arg(++files_)));
    }
    // Runs after each row, even a failed one, and lets go of the store before init makes the next.
    void cleanup() { settings_.reset(); }

    // Modes 0 to 4 each have a button. The rows for 5 and -1 lie just outside on either side and
    // must leave all five unmarked.
    void storedModeMarksItsButton_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("marked");  // object name of the marked button, empty for none
        QTest::newRow("server") << 0 << "mode0";
        QTest::newRow("join") << 1 << "mode1";
        QTest::newRow("lookup") << 2 << "mode2";
        QTest::newRow("host online") << 3 << "mode3";
        QTest::newRow("friend's game") << 4 << "mode4";
        QTest::newRow("5 marks none") << 5 << "";
        QTest::newRow("-1 marks none") << -1 << "";
    }

    void storedModeMarksItsButton() {
        QFETCH(int, mode);
        QFETCH(QString, marked);
        StartDialog dialog;
        dialog.SetMode(1);  // a mark from before must go
        dialog.SetMode(mode);
        QStringList checked;
        // Looks at all five buttons instead of only the expected one. If the earlier mark stayed
        // beside the new one, the joined text would be something like "mode1,mode2" and match no
        // row.
        for (int m = 0; m < 5; ++m) {
            if (dialog.ModeButton(m)->isChecked()) checked << dialog.ModeButton(m)->objectName();
        }
        QCOMPARE(checked.join(QLatin1Char(',')), marked);
        // A mode without a button is not remembered by the dialog: after SetMode(5), Mode()
        // reports MODE_NONE.
        QCOMPARE(dialog.Mode(), marked.isEmpty() ? gin::MODE_NONE : mode);
    }

    // The dialogs are opened with show(), not exec(), so the test keeps control and needs no
    // ModalDriver.
    void controlsAndTexts() {
        StartDialog start;
        QCOMPARE(start.windowTitle(), QStringLiteral("Crestwell"));
        const QString texts = Texts(&start);
        for (const char* text :
             {"Please, enter your name:", "Game beginning", "As the Game Server",
              "Connect to the Game Server", "Connect through the Velmora Server", "OK", "Exit", "Help"}) {
            // The text is passed as the message too, so that a failure tells which of the wordings
            // is missing.
            QVERIFY2(texts.contains(QString::fromLatin1(text)), text);
        }
        // The tests that press Return rely on this: the key reaches the default button, which has
        // to be OK and not Exit or Help.
        QVERIFY(start.findChild<QPushButton*>(QStringLiteral("ok"))->isDefault());
        start.SetName(QStringLiteral("Ann"));
        start.SetMode(0);
        start.show();
        // The window has to be on screen before it is grabbed, so that the screenshot shows it
        // laid out at its final size.
        QVERIFY(QTest::qWaitForWindowExposed(&start));
        gin::test::SaveScreenshot(&start, QStringLiteral("start-dialog"));

        gin::ServerAddressDialog server;
        QCOMPARE(server.windowTitle(), QStringLiteral("Crestwell"));
        QVERIFY(
            Texts(&server).contains(QStringLiteral("Enter the name or IP address of the Server computer:")));
        QCOMPARE(server.AddressBox()->maxLength(), 32767);  // QLineEdit's own maximum: no limit of ours
        server.SetAddress(QStringLiteral("gin.example.org"));
        server.show();
        QVERIFY(QTest::qWaitForWindowExposed(&server));
        gin::test::SaveScreenshot(&server, QStringLiteral("server-address-dialog"));
    }

    // Of the 20 letters typed, a to o are kept and the last five refused. SetName shortens in the
    // same way: "A very long sto" is 15 characters, spaces included.
    void nameBoxTakesFifteenCharacters() {
        StartDialog dialog;
        dialog.show();
        QTest::keyClicks(dialog.NameBox(), QStringLiteral("abcdefghijklmnopqrst"));
        QCOMPARE(dialog.Name(), QStringLiteral("abcdefghijklmno"));
        dialog.SetName(QStringLiteral("A very long stored name"));
        QCOMPARE(dialog.Name(), QStringLiteral("A very long sto"));
    }

    // The name message carries 15 bytes of UTF-8: the box takes only whole
    // characters that fit, so both sides show the same name.
    void nameBoxTakesFifteenBytes_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kept");    // after typing: what did not fit was refused
        QTest::addColumn<QString>("cut");     // a stored or given name, cut between characters
        QTest::addColumn<QString>("pasted");  // pasted at once
        // 14 letters of two bytes each pass a limit of 15 characters but take 28 bytes. Seven of
        // them make 14 bytes, and an eighth would make 16, so one byte stays unused.
        QTest::newRow("two-byte letters")
            << QString("ÄÖÜäöüßÄÖÜäöüß") << QString("ÄÖÜäöüß") << QString("ÄÖÜäöüß") << QString();
        // Typing and cutting differ here. After 14 letters the two-byte Ä would make 16 bytes and
        // is refused, but the b typed next still fits as the 15th. Cutting stops at the first
        // character that does not fit, so it drops the b as well.
        QTest::newRow("one byte short") << QString("abcdefghijklmnÄb") << QString("abcdefghijklmnb")
                                        << QString("abcdefghijklmn") << QString();
        // Five signs of three bytes fill the 15 bytes exactly, and the sixth is refused: the limit
        // itself is still allowed.
        QTest::newRow("three-byte signs")
            << QString("€€€€€€") << QString("€€€€€") << QString("€€€€€") << QString();
        // Twelve letters and a four-byte sign make 16 bytes. The sign is two QChars, a surrogate
        // pair, so it has to be dropped as a whole; half of it would be no valid character.
        QTest::newRow("four-byte sign")
            << QString("abcdefghijkl😀") << QString("abcdefghijkl") << QString("abcdefghijkl") << QString();
        // 11 characters with two two-byte letters make 13 bytes, so typing, cutting and pasting
        // all leave the name whole.
        QTest::newRow("fits") << QString("Jürgen Weiß") << QString("Jürgen Weiß") << QString("Jürgen Weiß")
                              << QString("Jürgen Weiß");
        // The box's length limit cuts a long plain name as it always did.
        QTest::newRow("ascii") << QString("abcdefghijklmnopq") << QString("abcdefghijklmno")
                               << QString("abcdefghijklmno") << QString("abcdefghijklmno");
    }
    // Takes the same text into the box in three ways: typed, set by the program and pasted. They
    // have separate expected values because typing refuses single characters, setting cuts the end
    // off, and pasting takes the text as one piece.
    void nameBoxTakesFifteenBytes() {
        QFETCH(QString, typed);
        QFETCH(QString, kept);
        QFETCH(QString, cut);
        QFETCH(QString, pasted);
        StartDialog dialog;
        dialog.show();
        gin::test::TypeText(dialog.NameBox(), typed);
        QCOMPARE(dialog.Name(), kept);
        // Checks the limit itself, independently of the expected text, so that a row with a wrong
        // expectation cannot hide a name that is too long.
        QVERIFY(dialog.Name().toUtf8().size() <= 15);
        // A stored or given name is cut the same way.
        dialog.SetName(typed);
        QCOMPARE(dialog.Name(), cut);
        // FitName can be called without a dialog and must give the same cut as SetName; otherwise
        // a name shortened elsewhere could differ from the one shown in the box.
        QCOMPARE(StartDialog::FitName(typed), cut);
        // Pasting a name that does not fit is refused whole.
        dialog.NameBox()->clear();
        // This replaces the content of the application's clipboard. The box is cleared first, so
        // what is left after paste() comes from the paste alone.
        QGuiApplication::clipboard()->setText(typed);
        dialog.NameBox()->paste();
        QCOMPARE(dialog.Name(), pasted);
    }

    // Each start mode, answered with the keyboard as a player would: the
    // dialogs open with the stored values, Enter takes them.
    void eachModeConnectsWithWhatWasEntered_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("typedAddress");  // typed over the stored one; empty: keep it
        QTest::addColumn<QString>("address");
        // Serving needs no address: the result is empty even though the store holds
        // old.example.org.
        QTest::newRow("serve") << 0 << ""
                               << "";
        QTest::newRow("join, stored address") << 1 << ""
                                              << "old.example.org";
        QTest::newRow("join, new address") << 1 << "127.0.0.1"
                                           << "127.0.0.1";
        // The port belongs to the address text and must come out unchanged.
        QTest::newRow("lookup, new address") << 2 << "lobby.example.org:8080"
                                             << "lobby.example.org:8080";
    }

    // Stores the answers, runs the dialogs with Enter, and then compares three things: what the
    // dialogs showed, what the call returned and what the store holds afterwards.
    void eachModeConnectsWithWhatWasEntered() {
        QFETCH(int, mode);
        QFETCH(QString, typedAddress);
        QFETCH(QString, address);
        settings_->SetPlayer(QStringLiteral("Ann"));
        settings_->SetMode(mode);
        settings_->SetServer(QStringLiteral("old.example.org"));

        QString shownName, shownAddress;
        // The start value matches no row, so the comparison fails if the step that should read the
        // mode never ran.
        int shownMode = -2;
        std::vector<ModalDriver::Step> steps{[&](QWidget* modal) {
            auto* start = qobject_cast<StartDialog*>(modal);
            QVERIFY(start);
            shownName = start->Name();
            shownMode = start->Mode();
            Press(start, Qt::Key_Return);
        }};
        // The address dialog opens only for the modes that connect to another computer. The list
        // must hold one step per expected dialog: a step too many leaves StepsRun short, and one
        // too few leaves a dialog to the watchdog.
        if (mode != gin::MODE_SERVE) {
            steps.push_back([&](QWidget* modal) {
                auto* server = qobject_cast<gin::ServerAddressDialog*>(modal);
                QVERIFY(server);
                shownAddress = server->Address();
                if (!typedAddress.isEmpty())
                    QTest::keyClicks(server->AddressBox(), typedAddress);  // replaces the selection
                Press(server, Qt::Key_Return);
            });
        }
        // The driver must exist before the call below, which does not return until the dialogs are
        // closed. It gets a copy of the steps, so steps.size() can still be compared afterwards.
        ModalDriver driver(steps);
        const auto choice = gin::RunStartDialogs(nullptr, *settings_);
        QVERIFY(!driver.TimedOut());
        QCOMPARE(driver.StepsRun(), steps.size());
        QCOMPARE(shownName, QStringLiteral("Ann"));
        QCOMPARE(shownMode, mode);
        if (mode != gin::MODE_SERVE) QCOMPARE(shownAddress, QStringLiteral("old.example.org"));

        QVERIFY(choice.has_value());
        QCOMPARE(choice->name, QStringLiteral("Ann"));
        QCOMPARE(choice->mode, mode);
        QCOMPARE(choice->address, address);
        QCOMPARE(settings_->Mode(), mode);
        // Serving must not wipe the stored address although the returned one is empty; the next
        // time the player joins a game, the old address is offered again.
        QCOMPARE(settings_->Server(), mode == gin::MODE_SERVE ? QStringLiteral("old.example.org") : address);
    }

    // Three steps for two windows: the start dialog, the message box, and the start dialog again,
    // which the driver sees as a change once the box has closed. No player is stored, so the name
    // box opens empty.
    void emptyNameIsRefusedAndTheDialogKeepsItsContents() {
        settings_->SetMode(0);
        QString boxText, boxCaption;
        QMessageBox::Icon boxIcon = QMessageBox::NoIcon;
        int modeAfterRefusal = -2;
        ModalDriver driver({
            [&](QWidget* start) { Press(start, Qt::Key_Return); },  // empty name
            [&](QWidget* box) {
                auto* message = qobject_cast<QMessageBox*>(box);
                QVERIFY(message);
                boxText = message->text();
                boxCaption = message->windowTitle();
                boxIcon = message->icon();
                Press(message, Qt::Key_Return);
            },
            [&](QWidget* modal) {
                auto* start = qobject_cast<StartDialog*>(modal);
                QVERIFY(start);
                // Read after the refusal: the marked mode has to survive the message box, so the
                // player only needs to add the name.
                modeAfterRefusal = start->Mode();
                // Only a name without characters is refused. Three spaces are accepted and reach
                // both the result and the store untrimmed.
                QTest::keyClicks(start->NameBox(), QStringLiteral("   "));  // spaces are a name
                Press(start, Qt::Key_Return);
            },
        });
        const auto choice = gin::RunStartDialogs(nullptr, *settings_);
        QVERIFY(!driver.TimedOut());
        QCOMPARE(boxText, QStringLiteral("You should enter your name!"));
        QCOMPARE(boxCaption, QStringLiteral("Crestwell"));
        QCOMPARE(boxIcon, QMessageBox::Warning);
        QCOMPARE(modeAfterRefusal, 0);
        QVERIFY(choice.has_value());
        QCOMPARE(choice->name, QStringLiteral("   "));
        QCOMPARE(settings_->Player(), QStringLiteral("   "));
    }

    // The two flags give the four ways out: either dialog, left by its button or by Escape.
    void exitEndsStartUpAndStoresNothingMore_data() {
        QTest::addColumn<bool>("inServerDialog");
        QTest::addColumn<bool>("escape");  // Escape instead of the "Exit" button
        QTest::newRow("Exit in the start dialog") << false << false;
        QTest::newRow("Escape in the start dialog") << false << true;
        QTest::newRow("Exit in the server-address dialog") << true << false;
        QTest::newRow("Escape in the server-address dialog") << true << true;
    }

    void exitEndsStartUpAndStoresNothingMore() {
        QFETCH(bool, inServerDialog);
        QFETCH(bool, escape);
        settings_->SetPlayer(QStringLiteral("Ann"));
        settings_->SetMode(0);
        settings_->SetServer(QStringLiteral("old.example.org"));
        // Used by the last step for both dialogs. It finds the button by the object name "exit",
        // so both dialogs have to keep that name.
        auto leave = [escape](QWidget* dialog) {
            if (escape) {
                Press(dialog, Qt::Key_Escape);
            } else {
                QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("exit")), Qt::LeftButton);
            }
        };
        std::vector<ModalDriver::Step> steps;
        // To reach the address dialog, the start dialog must first be confirmed with a mode that
        // asks for an address. Name and mode are changed on the way, so the checks at the end can
        // tell what was stored before the player left.
        if (inServerDialog) {
            steps.push_back([](QWidget* start) {
                auto* dialog = qobject_cast<StartDialog*>(start);
                QVERIFY(dialog);
                // The stored name is selected when the dialog opens; typing
                // at its end adds to it.
                QTest::keyClick(dialog->NameBox(), Qt::Key_End);
                // Makes "Annie" out of the stored "Ann". Without the End key before it, the
                // letters would replace the selected name and leave only "ie".
                QTest::keyClicks(dialog->NameBox(), QStringLiteral("ie"));
                QTest::mouseClick(dialog->ModeButton(gin::MODE_JOIN), Qt::LeftButton);
                Press(dialog, Qt::Key_Return);
            });
        }
        // One step serves both cases. In the start dialog the cast gives null and nothing is
        // typed; in the address dialog a new address is entered first, so the test can show that
        // leaving throws it away.
        steps.push_back([&](QWidget* modal) {
            auto* server = qobject_cast<gin::ServerAddressDialog*>(modal);
            if (server) QTest::keyClicks(server->AddressBox(), QStringLiteral("new.example.org"));
            leave(modal);
        });
        ModalDriver driver(steps);
        const auto choice = gin::RunStartDialogs(nullptr, *settings_);
        QVERIFY(!driver.TimedOut());
        QCOMPARE(driver.StepsRun(), steps.size());
        QVERIFY(!choice.has_value());
        // Name and mode are stored before the address is asked for; the
        // address only once it has been confirmed.
        QCOMPARE(settings_->Player(), inServerDialog ? QStringLiteral("Annie") : QStringLiteral("Ann"));
        // Confirming the start dialog stored MODE_JOIN. Leaving the start dialog itself keeps the
        // stored MODE_SERVE.
        QCOMPARE(settings_->Mode(), inServerDialog ? gin::MODE_JOIN : gin::MODE_SERVE);
        QCOMPARE(settings_->Server(), QStringLiteral("old.example.org"));
    }

    // The stored 7 matches no button, so Enter gives MODE_NONE and start-up goes on without an
    // address. The store must keep 7: writing MODE_NONE back would lose a value the player never
    // changed.
    void noModeMarkedAsksNoAddressAndKeepsTheStoredMode() {
        settings_->SetPlayer(QStringLiteral("Ann"));
        settings_->SetMode(7);
        ModalDriver driver({[](QWidget* start) { Press(start, Qt::Key_Return); }});
        const auto choice = gin::RunStartDialogs(nullptr, *settings_);
        QVERIFY(!driver.TimedOut());
        // One step and no time-out together prove that no address dialog followed; a second dialog
        // would have found no step and waited for the watchdog.
        QCOMPARE(driver.StepsRun(), std::size_t{1});
        QVERIFY(choice.has_value());
        QCOMPARE(choice->mode, gin::MODE_NONE);
        QCOMPARE(settings_->Mode(), 7);
    }

    // The function given as third argument is called when Help is clicked, exactly once here. The
    // dialog must neither close nor count the click as an answer, so Enter still confirms it
    // afterwards.
    void helpOpensHelpAndTheDialogStays() {
        settings_->SetPlayer(QStringLiteral("Ann"));
        int helpCalls = 0;
        bool openAfterHelp = false;
        ModalDriver driver({[&](QWidget* start) {
            QTest::mouseClick(start->findChild<QPushButton*>(QStringLiteral("help")), Qt::LeftButton);
            openAfterHelp = start->isVisible();
            Press(start, Qt::Key_Return);
        }});
        const auto choice = gin::RunStartDialogs(nullptr, *settings_, [&] { ++helpCalls; });
        QVERIFY(!driver.TimedOut());
        QCOMPARE(helpCalls, 1);
        QVERIFY(openAfterHelp);
        QVERIFY(choice.has_value());
    }

    // Without a help function the dialog opens its own help window. The step looks for that window
    // right after the click, so it must be visible by the time the click returns, without a nested
    // event loop blocking the step.
    void builtInHelpStaysUsableBesideTheDialog() {
        bool helpShown = false, helpBelongsToDialog = false;
        ModalDriver driver({[&](QWidget* start) {
            QTest::mouseClick(start->findChild<QPushButton*>(QStringLiteral("help")), Qt::LeftButton);
            for (QWidget* window : QApplication::topLevelWidgets()) {
                // Picks out the help among the application's top-level widgets: visible, not the
                // start dialog, and of the plain window type, which leaves out tool tips, pop-ups
                // and dialogs.
                if (window != start && window->isVisible() && window->isWindow() &&
                    window->windowType() == Qt::Window) {
                    helpShown = true;
                    // A window of the modal dialog's own takes input while
                    // the dialog waits.
                    helpBelongsToDialog = window->parentWidget() == start;
                }
            }
            // Leaves by Exit because no name is stored, and OK would be answered with the message
            // box that asks for one.
            QTest::mouseClick(start->findChild<QPushButton*>(QStringLiteral("exit")), Qt::LeftButton);
        }});
        gin::RunStartDialogs(nullptr, *settings_);
        QVERIFY(!driver.TimedOut());
        QVERIFY(helpShown);
        QVERIFY(helpBelongsToDialog);
    }

    // Command-line answers: dialogs whose questions are all answered are
    // skipped, the others open with the answers filled in.
    // The friend's code: its box is usable only with its button marked, OK
    // without a code asks for it and keeps the dialog, and what was typed
    // goes to the lobby's address dialog and out; both lobby modes are
    // stored as the lobby mode.
    void inviteCodeIsAskedWithItsMode() {
        // Starts from MODE_SERVE, so the code box has to be disabled at first and become enabled
        // by the click on the mode's button alone.
        settings_->SetPlayer(QStringLiteral("Ann"));
        settings_->SetMode(gin::MODE_SERVE);
        settings_->SetServer(QStringLiteral("lobby.example.org:8080"));
        bool enabledBefore = true, enabledAfter = false;
        QString boxText;
        // Four steps in the order of the windows: start dialog, message box, the same start dialog
        // again, lobby address. The third finds the mode still marked and only has to type the
        // code.
        ModalDriver driver({
            [&](QWidget* modal) {
                auto* start = qobject_cast<StartDialog*>(modal);
                QVERIFY(start);
                enabledBefore = start->InviteBox()->isEnabled();
                start->ModeButton(gin::MODE_INVITE)->click();
                enabledAfter = start->InviteBox()->isEnabled();
                Press(start, Qt::Key_Return);  // no code yet
            },
            [&](QWidget* box) {
                auto* message = qobject_cast<QMessageBox*>(box);
                QVERIFY(message);
                boxText = message->text();
                Press(message, Qt::Key_Return);
            },
            [&](QWidget* modal) {
                auto* start = qobject_cast<StartDialog*>(modal);
                QVERIFY(start);
                // The spaces around the code are typed on purpose. The result must be "k7x-2qf":
                // trimmed at both ends, with the small letters kept as they were typed.
                QTest::keyClicks(start->InviteBox(), QStringLiteral(" k7x-2qf "));
                start->findChild<QPushButton*>(QStringLiteral("ok"))->click();
            },
            [&](QWidget* modal) {
                QVERIFY(qobject_cast<gin::ServerAddressDialog*>(modal));
                Press(modal, Qt::Key_Return);
            },
        });
        const auto choice = gin::RunStartDialogs(nullptr, *settings_);
        QVERIFY(!driver.TimedOut());
        QVERIFY(!enabledBefore);
        QVERIFY(enabledAfter);
        QCOMPARE(boxText, QString::fromLatin1(gin::TEXT_INVITE_MISSING));
        QVERIFY(choice.has_value());
        QCOMPARE(choice->mode, gin::MODE_INVITE);
        QCOMPARE(choice->invite, QStringLiteral("k7x-2qf"));
        QCOMPARE(choice->address, QStringLiteral("lobby.example.org:8080"));
        // The caller is told MODE_INVITE, but the store gets MODE_LOOKUP. A code belongs to one
        // game, so the next start offers the lobby instead of asking for a code again.
        QCOMPARE(settings_->Mode(), gin::MODE_LOOKUP);
    }

    void prefilledAnswers_data() {
        QTest::addColumn<QString>("name");  // "-" for none
        QTest::addColumn<int>("mode");      // -1 for none
        QTest::addColumn<QString>("address");
        QTest::addColumn<QStringList>("dialogs");  // the dialogs that open
        QTest::addColumn<QString>("shownName");    // in the start dialog, if it opens
        QTest::addColumn<QString>("chosenAddress");
        // Name and mode are known and serving needs no address, so nothing opens. The rows
        // together give the rule: the start dialog opens if name or mode is missing, the address
        // dialog if the mode needs an address and none was given.
        QTest::newRow("--serve --name") << "Ann" << 0 << "-" << QStringList{} << ""
                                        << "";
        QTest::newRow("--join HOST --name") << "Ann" << 1 << "10.1.1.1" << QStringList{} << ""
                                            << "10.1.1.1";
        // Only the name is missing, so the start dialog opens with the stored name. The address
        // was given, so no second dialog follows although this mode needs one.
        QTest::newRow("--lookup without --name")
            << "-" << 2 << "lobby.example.org" << QStringList{"StartDialog"} << "Stored"
            << "lobby.example.org";
        // The mode is missing, so the start dialog opens with the given name and the stored join
        // mode marked. Enter takes that mode, and the address dialog follows with the stored
        // address.
        QTest::newRow("--name only") << "Ann" << -1 << "-"
                                     << QStringList{"StartDialog", "ServerAddressDialog"} << "Ann"
                                     << "old.example.org";
        QTest::newRow("--join without HOST") << "Ann" << 1 << "-" << QStringList{"ServerAddressDialog"} << ""
                                             << "old.example.org";
    }

    // The stored values differ from the given ones, "Stored" against "Ann" for instance, so the
    // results show which source was used.
    void prefilledAnswers() {
        QFETCH(QString, name);
        QFETCH(int, mode);
        QFETCH(QString, address);
        QFETCH(QStringList, dialogs);
        QFETCH(QString, shownName);
        QFETCH(QString, chosenAddress);
        settings_->SetPlayer(QStringLiteral("Stored"));
        settings_->SetMode(gin::MODE_JOIN);
        settings_->SetServer(QStringLiteral("old.example.org"));
        gin::StartPrefill prefill;
        // The placeholders "-" and -1 leave the field of the prefill untouched, which is how a
        // question counts as not answered.
        if (name != QStringLiteral("-")) prefill.name = name;
        if (mode >= 0) prefill.mode = mode;
        if (address != QStringLiteral("-")) prefill.address = address;

        QStringList opened;
        QString nameInDialog;
        // The same step is repeated once per expected dialog. For the rows that expect none the
        // list is empty, and a dialog that opened all the same would be left to the watchdog.
        std::vector<ModalDriver::Step> steps(dialogs.size(), [&](QWidget* modal) {
            // The class names are collected in the order of opening, without their namespace, so
            // the comparison checks which dialogs came and in what order.
            opened << QString::fromLatin1(modal->metaObject()->className()).remove(QStringLiteral("gin::"));
            if (auto* start = qobject_cast<StartDialog*>(modal)) nameInDialog = start->Name();
            Press(modal, Qt::Key_Return);
        });
        ModalDriver driver(steps);
        // The empty braces pass no help function; the prefill comes after it in the parameter
        // list.
        const auto choice = gin::RunStartDialogs(nullptr, *settings_, {}, prefill);
        QVERIFY(!driver.TimedOut());
        QCOMPARE(opened, dialogs);
        QCOMPARE(nameInDialog, shownName);
        QVERIFY(choice.has_value());
        QCOMPARE(choice->mode, mode >= 0 ? mode : gin::MODE_JOIN);
        QCOMPARE(choice->address, chosenAddress);
        // Answers from the command line are stored like typed ones, even if no dialog opened:
        // after "--serve --name" the store holds Ann and mode 0 in place of Stored and MODE_JOIN.
        QCOMPARE(settings_->Player(), choice->name);
        QCOMPARE(settings_->Mode(), choice->mode);
    }

    // --invite CODE LOBBY answers every question: no dialog opens.
    void prefilledInviteOpensNothing() {
        gin::StartPrefill prefill;
        prefill.name = QStringLiteral("Ann");
        prefill.mode = gin::MODE_INVITE;
        prefill.address = QStringLiteral("http://lobby:8080");
        prefill.invite = QStringLiteral("K7X-2QF");
        const auto choice = gin::RunStartDialogs(nullptr, *settings_, {}, prefill);
        QVERIFY(choice.has_value());
        QCOMPARE(choice->mode, gin::MODE_INVITE);
        QCOMPARE(choice->invite, QStringLiteral("K7X-2QF"));
        QCOMPARE(choice->address, QStringLiteral("http://lobby:8080"));
    }

  private:
    // Declared before settings_, so it is destroyed after it: the store is gone before its folder
    // is removed.
    gin::test::TemporarySettings temp_;
    std::unique_ptr<ClientSettings> settings_;
    // Never set back during the run, since a number used twice would open a file that an earlier
    // row has already written.
    int files_ = 0;
};

QTEST_MAIN(StartDialogsTest)
#include "StartDialogsTest.moc"
