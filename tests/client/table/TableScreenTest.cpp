// The program as people see it, on a real (virtual) X screen: the main
// window with the standard dialogs, sounds and card pictures, started as with
// --computer against the real autoplayer, played with mouse events until the
// end of a match. Screenshots of the whole screen are saved at the main
// moments: the first turn, the middle of a hand, the Score dialog and the
// question at the end of the match. Runs under xvfb-run; elsewhere it skips.
#include <QAbstractButton>
#include <QGuiApplication>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTimer>
#include <QUdpSocket>
#include <QtTest>

#include "TableTestSupport.h"
#include "client/dialogs/ScoreDialog.h"
#include "client/dialogs/VariationsDialog.h"
#include "platform/qt/QtPlatform.h"

using namespace gin;
using namespace gin::test;

namespace {

void GrabScreen(const QString& name) {
    const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0);
    QVERIFY(!shot.isNull());
    QVERIFY(shot.save(ScreenshotDir() + "/" + name + ".png"));
}

// A dialog on the screen and painted, for a picture of it.
void ShowNow(QWidget* dialog) {
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    dialog->repaint();
}

}  // namespace

class TableScreenTest : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void playOnTheScreen() {
        if (QGuiApplication::platformName() != "xcb") QSKIP("needs an X screen (run under xvfb-run)");
        QTemporaryDir dir;
        const quint16 port = FreePort();

        qt::QtPlatform platform;
        NetLink link(platform.platform, NetPorts{port, 8100});
        DeckTable deck;
        GameState game(GameFlavor::Client, deck);
        ClientSettings settings(dir.filePath("gin.conf"));
        settings.SetAnim(0);
        // Clicks go to table points as they are at the table's own size.
        settings.SetZoom(100);
        QuickStart quick;
        quick.name = "Player";
        quick.computer = true;
        TableWindow window({link, game, deck, platform.timers, platform.loop, settings}, quick);
        InstallStandardPrompts(window);
        QProcess bot;
        window.Prompts().startProgram = [&](const QString& program, const QStringList&) {
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert("GIN_GAME_PORT", QString::number(port));
            bot.setProcessEnvironment(env);
            bot.start(program, {"/127.0.0.1/GameServer"});
            return bot.waitForStarted(5000);
        };
        window.Prompts().playSound = [](const QString&) {};  // no audio device under xvfb
        if (window.Session().ComputerOpponentPath().isEmpty())
            QSKIP("autoplayer is not built beside the tests");

        // Answers the modal dialogs as they come, after a picture of the first
        // of each kind. It runs before the window is shown: the table's
        // start-up opens the Variations dialog from the first event loop,
        // which may be the one that waits for the window to be exposed.
        bool scoreShot = false;
        bool scoreOverHands = false;
        bool questionShot = false;
        bool finished = false;
        QTimer modals;
        connect(&modals, &QTimer::timeout, this, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal || !modal->isVisible()) return;
            if (auto* variations = qobject_cast<VariationsDialog*>(modal)) {
                variations->VariationButton(1)->setChecked(true);
                variations->ScoreButton(0)->setChecked(true);
                variations->accept();
            } else if (auto* score = qobject_cast<ScoreDialog*>(modal)) {
                if (!scoreShot) {
                    scoreShot = true;
                    ShowNow(score);
                    GrabScreen("screen-score");
                }
                // It stands beside the hands, never over them.
                const QRect frame = score->frameGeometry();
                if (frame.intersects(window.HandsOnScreen(0)) || frame.intersects(window.HandsOnScreen(1)) ||
                    !window.Renderer().HandEndShown())
                    scoreOverHands = true;
                score->accept();
            } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                if (!questionShot) {
                    questionShot = true;
                    ShowNow(box);
                    GrabScreen("screen-question");
                }
                finished = true;
                box->button(QMessageBox::No)->click();
            }
        });
        modals.start(20);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        const Clicker mouse = [](TableWindow& w, Point p) {
            QTest::mouseClick(w.View(), Qt::LeftButton, Qt::NoModifier, QPoint(p.x, p.y));
        };
        const PassPresser pass = [](TableWindow& w) { QTest::mouseClick(w.PassButton(), Qt::LeftButton); };
        std::uint32_t chance = 5;
        int actions = 0;
        bool firstShot = false;
        bool middleShot = false;
        QTimer policy;
        connect(&policy, &QTimer::timeout, this, [&] {
            if (QApplication::activeModalWidget() || window.Session().Flow().Busy()) return;
            const std::uint8_t phase = game.GetPhase();
            if (!firstShot && (phase == PhaseUpcardFirst || phase == PhaseOpponent) && window.PassVisible()) {
                firstShot = true;
                GrabScreen("screen-first-turn");
            }
            if (!middleShot && actions == 12 && phase == PhaseDiscard) {
                middleShot = true;
                GrabScreen("screen-middle");
            }
            actions += PlayOneAction(window, chance, mouse, pass);
        });
        policy.start(30);

        QTRY_VERIFY_WITH_TIMEOUT(finished, 240000);
        policy.stop();
        modals.stop();
        QVERIFY(scoreShot && questionShot);
        QVERIFY(!scoreOverHands);
        // The event loop keeps running while we wait: the quit frame may still
        // need its acknowledgement or a resend before it reaches the opponent.
        QTRY_VERIFY_WITH_TIMEOUT(bot.state() == QProcess::NotRunning, 20000);
    }
};

QTEST_MAIN(TableScreenTest)
#include "TableScreenTest.moc"
