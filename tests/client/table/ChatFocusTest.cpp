// gin's chat on a virtual X screen with a window manager (openbox): a line
// arriving during play opens the chat window beside the table, clear of the
// piles and hands, without taking the focus, so that the next key the
// keyboard types still reaches the table. Run under xvfb-run.
#include <QApplication>
#include <QLineEdit>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include "TableTestSupport.h"
#include "WindowManager.h"
#include "client/TableWindow.h"
#include "client/dialogs/ChatWindow.h"

using namespace gin;
using namespace gin::test;

namespace {

// Counts the keys a widget receives.
class KeyCounter : public QObject {
  public:
    int keys = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) ++keys;
        return false;
    }
};

NetFrame ChatFrame(const std::string& line) {
    NetFrame frame;
    frame.SetKind(FRAME_CHAT);
    frame.WriteText(kPayloadBegin, line);
    return frame;
}

}  // namespace

class ChatFocusTest : public QObject {
    Q_OBJECT

    QProcess wm_;

  private Q_SLOTS:
    void initTestCase() {
        if (qEnvironmentVariableIsEmpty("DISPLAY")) QSKIP("needs an X server (run under xvfb-run)");
        for (const char* tool : {"openbox", "xprop", "xdotool"})
            if (QStandardPaths::findExecutable(tool).isEmpty())
                QSKIP("needs openbox, xprop and xdotool (scripts/setup installs them)");
        wm_.start("openbox", {"--sm-disable"});
        QVERIFY(wm_.waitForStarted(5000));
        QVERIFY(WaitForWindowManager(wm_, 10000));
    }
    void cleanupTestCase() {
        if (wm_.state() != QProcess::NotRunning) {
            wm_.terminate();
            wm_.waitForFinished(5000);
        }
    }

    void arrivingChatLeavesTheKeysWithTheTable() {
        QTemporaryDir dir;
        sim::SimWorld world(3);
        // The table at its own size, with room for the chat beside it.
        ClientSettings(dir.filePath("gin.conf")).SetZoom(100);
        Side side(world, "10.0.0.1", dir.filePath("gin.conf"));
        TableWindow& w = side.window;
        InstallStandardPrompts(w);
        w.Prompts().playSound = [](const QString&) {};
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        w.View()->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w.View()));
        KeyCounter tableKeys;
        w.View()->installEventFilter(&tableKeys);

        w.Session().Flow().Receive(ChatFrame("Bob: \r\nyour turn, Ann\r\n"));
        auto* chat = w.findChild<ChatWindow*>();
        QVERIFY(chat && chat->isVisible());
        QVERIFY(QTest::qWaitForWindowExposed(chat));
        QCOMPARE(chat->History(), QString("Bob: \r\nyour turn, Ann\r\n"));
        // Beside the table: the piles and hands stay uncovered.
        QTRY_VERIFY(!chat->frameGeometry().intersects(w.PlayAreaOnScreen()));
        QVERIFY(!chat->frameGeometry().intersects(w.frameGeometry()));

        // A key from the keyboard, through the X server.
        Run("xdotool", {"key", "x"});
        QTRY_VERIFY_WITH_TIMEOUT(tableKeys.keys > 0 || !chat->InputLine()->text().isEmpty(), 5000);
        QCOMPARE(chat->InputLine()->text(), QString());
        QCOMPARE(tableKeys.keys, 1);
        QCOMPARE(QApplication::activeWindow(), static_cast<QWidget*>(&w));
        Run("import", {"-window", "root", ScreenshotDir() + "/chat-beside-table.png"});

        // Opened by the player (F5), it has the keys; a line arriving then
        // leaves them there.
        w.RunCommand(CMD_CHAT);
        QVERIFY(QTest::qWaitForWindowActive(chat));
        w.Session().Flow().Receive(ChatFrame("Bob: \r\nwell?\r\n"));
        Run("xdotool", {"type", "ok"});
        QTRY_COMPARE_WITH_TIMEOUT(chat->InputLine()->text(), QString("ok"), 5000);
        QCOMPARE(tableKeys.keys, 1);
    }
};

QTEST_MAIN(ChatFocusTest)
#include "ChatFocusTest.moc"
