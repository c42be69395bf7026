// The status bar on its own: what the first pane shows when the game's text,
// a notice, a refusal and menu prompts stand over one another, and which
// text comes back when each goes.
#include <QMainWindow>
#include <QtTest>

#include "client/TableStatusBar.h"
#include "platform/sim/SimWorld.h"

using namespace gin;

class StatusBarTest : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    // Each row is a script of steps: "set T" (the game writes T), "notice T"
    // ("notice" alone clears it), "refuse T", "wait MS", "open", "close",
    // "prompt T", and "= T", what pane 0 shows at that point.
    void firstPane_data() {
        QTest::addColumn<QStringList>("steps");
        QTest::newRow("a notice covers the game's text and gives the latest back")
            << QStringList{"set A", "notice W", "= W", "set B", "= W", "notice", "= B"};
        QTest::newRow("a refusal goes after its time")
            << QStringList{"set A", "refuse R", "= R", "wait 2990", "= R", "wait 20", "= A"};
        QTest::newRow("what the game wrote meanwhile stays")
            << QStringList{"set A", "refuse R", "set B", "wait 3010", "= B"};
        QTest::newRow("a second refusal starts the time again; the first text comes back") << QStringList{
            "set A", "refuse R1", "wait 2000", "refuse R2", "wait 2000", "= R2", "wait 1010", "= A"};
        QTest::newRow("a refusal under a notice")
            << QStringList{"set A", "notice W", "refuse R", "= W", "wait 3010", "= W", "notice", "= A"};
        QTest::newRow("menu prompts until the last menu closes") << QStringList{
            "set A", "open", "open", "prompt P1", "prompt P2", "close", "= P2", "close", "= A"};
        QTest::newRow("a menu opened again prompts from the text it finds")
            << QStringList{"set A", "open", "prompt P", "close", "set B", "open", "prompt Q", "close", "= B"};
    }
    void firstPane() {
        QFETCH(QStringList, steps);
        sim::SimWorld world;
        QMainWindow window;
        TableStatusBar bar(window, world);
        for (const QString& step : steps) {
            const QString op = step.section(' ', 0, 0);
            const QString arg = step.section(' ', 1);
            if (op == "set")
                bar.SetPane(0, arg);
            else if (op == "notice")
                bar.SetNotice(arg);
            else if (op == "refuse")
                bar.ShowRefusal(arg);
            else if (op == "wait")
                world.RunFor(arg.toUInt());
            else if (op == "open")
                bar.MenuOpened();
            else if (op == "close")
                bar.MenuClosed();
            else if (op == "prompt")
                bar.MenuPrompt(arg);
            else if (op == "=")
                QVERIFY2(bar.PaneText(0) == arg, qPrintable(step + " but shows " + bar.PaneText(0)));
            else
                QFAIL(qPrintable("unknown step " + step));
        }
    }

    // The other panes show what was written; a pane out of range is no pane.
    void otherPanes() {
        sim::SimWorld world;
        QMainWindow window;
        TableStatusBar bar(window, world);
        bar.SetNotice("W");
        for (int pane = 1; pane < kStatusPanes; ++pane) bar.SetPane(pane, QString::number(pane));
        for (int pane = 1; pane < kStatusPanes; ++pane) QCOMPARE(bar.PaneText(pane), QString::number(pane));
        bar.SetPane(kStatusPanes, "x");
        QCOMPARE(bar.PaneText(kStatusPanes), QString());
        QCOMPARE(bar.PaneText(-1), QString());
        QVERIFY(window.statusBar() == bar.Bar());
    }
};

QTEST_MAIN(StatusBarTest)
#include "StatusBarTest.moc"
