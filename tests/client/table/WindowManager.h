#pragma once
// For the tests on a virtual X screen with a real window manager: a short
// program's output, and the wait until the window manager is ready.
#include <QElapsedTimer>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QtTest>

namespace gin::test {

// What `program` printed, empty when it did not finish within 5 s.
inline QString Run(const QString& program, const QStringList& arguments) {
    QProcess p;
    p.start(program, arguments);
    if (!p.waitForFinished(5000)) return {};
    return QString::fromLocal8Bit(p.readAllStandardOutput());
}

// True once a window manager names itself on the root window (xprop reads
// it); false when `wm` ends or `ms` pass first (a loaded machine may take a
// while to start it).
inline bool WaitForWindowManager(const QProcess& wm, int ms) {
    QElapsedTimer waited;
    waited.start();
    while (!Run("xprop", {"-root", "_NET_SUPPORTING_WM_CHECK"}).contains("window id")) {
        if (waited.elapsed() > ms || wm.state() == QProcess::NotRunning) return false;
        QTest::qWait(100);
    }
    return true;
}

}  // namespace gin::test
