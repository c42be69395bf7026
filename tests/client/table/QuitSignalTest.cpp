// The gin program as a process: a log-out (SIGTERM), kill, Ctrl+C (SIGINT)
// or a closed terminal (SIGHUP) close it as the Exit command does, so the
// opponent is told at once and the program ends normally. The test is the
// opponent: a NetLink client on 127.0.0.1 that joins the waiting gin.
#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <csignal>

#include <signal.h>

#include "TableTestSupport.h"
#include "net/GameCodec.h"
#include "net/NetLink.h"
#include "platform/qt/QtPlatform.h"

using namespace gin;

class QuitSignalTest : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void signalClosesLikeExit_data() {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGINT") << int(SIGINT);
        QTest::newRow("SIGHUP") << int(SIGHUP);
    }

    void signalClosesLikeExit() {
        QFETCH(int, signal);
        const quint16 port = test::FreePort();
        QTemporaryDir home;
        QProcess gin;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("GIN_GAME_PORT", QString::number(port));
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("HOME", home.path());
        env.insert("XDG_CONFIG_HOME", home.filePath("config"));
        env.insert("XDG_DATA_HOME", home.filePath("data"));
        gin.setProcessEnvironment(env);
        gin.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        gin.start(QStringLiteral(GIN_PROGRAM), {"--serve", "--name", "Anna"});
        QVERIFY(gin.waitForStarted(5000));

        // The opponent joins; gin waits in its variations dialog.
        qt::QtPlatform platform;
        NetPorts ports;
        ports.game = port;
        NetLink link(platform.platform, ports);
        bool connected = false, closed = false;
        link.SetNotify([&](NotifyCode code) {
            if (code == NOTIFY_CONNECTED) connected = true;
            if (code == NOTIFY_CLOSED) closed = true;
            if (code == NOTIFY_FRAME) link.AdvanceDelivery();
        });
        // gin may not listen yet: the join is sent again until it answers.
        for (int tries = 0; tries < 50 && !connected; ++tries) {
            QVERIFY(link.Connect(1, "127.0.0.1", CONNECT_JOIN, kGameType));
            if (QTest::qWaitFor([&] { return connected; }, 200)) break;
        }
        QVERIFY(connected);

        QCOMPARE(::kill(static_cast<pid_t>(gin.processId()), signal), 0);
        // Told well within the time a resend would take to notice.
        QTRY_VERIFY_WITH_TIMEOUT(closed, 3000);
        QVERIFY(gin.state() == QProcess::NotRunning || gin.waitForFinished(5000));
        QCOMPARE(gin.exitStatus(), QProcess::NormalExit);
        QCOMPARE(gin.exitCode(), 0);
    }
};

QTEST_GUILESS_MAIN(QuitSignalTest)
#include "QuitSignalTest.moc"
