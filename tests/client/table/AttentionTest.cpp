// gin on a virtual X screen with a window manager (openbox), started with the
// computer opponent again and again: when the opponent joins, the window asks
// for the player's attention (gin's "gin.attention" log line says when), and
// neither the main window nor the variations dialog is ever left minimised
// (iconic in WM_STATE). Run under xvfb-run.
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

#include <signal.h>

#include "TableTestSupport.h"
#include "WindowManager.h"

using gin::test::Run;
using gin::test::WaitForWindowManager;

namespace {

// The top-level windows the window manager looks after, with their state.
struct ManagedWindow {
    QString id;
    qint64 pid = 0;
    QString title;
    QString state;  // "Normal", "Iconic", ... from WM_STATE
};

std::vector<ManagedWindow> WindowsOf(qint64 pid) {
    std::vector<ManagedWindow> found;
    const QString list = Run("xprop", {"-root", "_NET_CLIENT_LIST"});
    static const QRegularExpression idPattern("0x[0-9a-fA-F]+");
    for (auto it = idPattern.globalMatch(list.section('#', 1)); it.hasNext();) {
        ManagedWindow w;
        w.id = it.next().captured();
        const QString props = Run("xprop", {"-id", w.id, "_NET_WM_PID", "WM_STATE", "_NET_WM_NAME"});
        w.pid =
            QRegularExpression("_NET_WM_PID\\(CARDINAL\\) = (\\d+)").match(props).captured(1).toLongLong();
        w.state = QRegularExpression("window state: (\\w+)").match(props).captured(1);
        w.title = QRegularExpression("_NET_WM_NAME\\(UTF8_STRING\\) = \"(.*)\"").match(props).captured(1);
        if (w.pid == pid) found.push_back(w);
    }
    return found;
}

}  // namespace

class AttentionTest : public QObject {
    Q_OBJECT

    QProcess wm_;

  private Q_SLOTS:
    void initTestCase() {
        if (qEnvironmentVariableIsEmpty("DISPLAY")) QSKIP("needs an X server (run under xvfb-run)");
        if (QStandardPaths::findExecutable("openbox").isEmpty() ||
            QStandardPaths::findExecutable("xprop").isEmpty())
            QSKIP("needs openbox and xprop (scripts/setup installs them)");
        wm_.start("openbox", {"--sm-disable"});
        QVERIFY(wm_.waitForStarted(5000));
        // The window manager is ready when it names itself on the root window
        // (a loaded machine may take a while to start it).
        // What is tested is gin's request for attention under a window
        // manager; without one there is nothing to test, and the run says so.
        if (!WaitForWindowManager(wm_, 60000))
            QSKIP(qPrintable("openbox did not start: " + wm_.readAllStandardError()));
    }
    void cleanupTestCase() {
        if (wm_.state() != QProcess::NotRunning) {
            wm_.terminate();
            wm_.waitForFinished(5000);
        }
    }

    void opponentJoiningNeverLeavesTheWindowMinimised() {
        const int runs = qEnvironmentVariableIntValue("GIN_ATTENTION_RUNS") > 0
                             ? qEnvironmentVariableIntValue("GIN_ATTENTION_RUNS")
                             : 20;
        QTemporaryDir home;
        for (int run = 0; run < runs; ++run) {
            QProcess gin;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert("GIN_GAME_PORT", QString::number(gin::test::FreePort()));
            env.insert("QT_QPA_PLATFORM", "xcb");
            env.insert("XDG_CONFIG_HOME", home.filePath("config"));  // start notice on, as by default
            // gin says on standard error when it has asked for attention.
            env.insert("QT_LOGGING_RULES", "gin.attention.debug=true");
            gin.setProcessEnvironment(env);
            gin.start(QStringLiteral(GIN_PROGRAM), {"--computer", "--name", "Player"});
            QVERIFY(gin.waitForStarted(5000));

            // The opponent joins while the server's player chooses the
            // variation: the attention step runs, with both windows up.
            QByteArray said;
            QTRY_VERIFY_WITH_TIMEOUT((said += gin.readAllStandardError()).contains("attention requested"),
                                     30000);
            std::vector<ManagedWindow> windows;
            QTRY_VERIFY_WITH_TIMEOUT((windows = WindowsOf(gin.processId())).size() >= 2, 10000);
            QStringList states;
            for (const ManagedWindow& w : windows) states << w.title + ": " + w.state;
            for (const ManagedWindow& w : windows)
                QVERIFY2(w.state != "Iconic",
                         qPrintable(QString("run %1: %2").arg(run + 1).arg(states.join(", "))));

            ::kill(static_cast<pid_t>(gin.processId()), SIGTERM);
            if (gin.state() != QProcess::NotRunning && !gin.waitForFinished(5000)) gin.kill();
        }
    }
};

QTEST_GUILESS_MAIN(AttentionTest)
#include "AttentionTest.moc"
