// The menus' commands and check marks: each choice of the Options menu's
// groups marks itself and only itself, takes effect (in the run and in the
// settings), and the switches turn off and on again.
#include <QAction>
#include <QtTest>

#include <functional>
#include <memory>
#include <vector>

#include "TableTestSupport.h"
#include "client/TableMenus.h"
#include "client/TableWindow.h"

using namespace gin;
using namespace gin::test;

// Runs menu commands by number against one table window, with no clicks, and compares the outcome
// with tables of expectations. Each test slot gets its own temporary directory, simulated world
// and Side from init(), which Qt Test calls before every slot, and cleanup() takes the last two
// down afterwards. The tables pair a command with lambdas that read the window, link or settings
// at the moment they are called, so the loops stay generic and a new menu entry needs only a new
// row.
class TableMenusTest : public QObject {
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> dir_;
    // The declaration order matters: members are destroyed in reverse, so the Side goes before the
    // world it was built on, and the directory with its settings file goes last.
    std::unique_ptr<sim::SimWorld> world_;
    std::unique_ptr<Side> side_;

  private Q_SLOTS:
    // A new directory for each slot gives the Side a settings path that no earlier slot has
    // written to, so stored choices don't leak between tests. The world must exist before the
    // Side, which is constructed from it.
    void init() {
        dir_ = std::make_unique<QTemporaryDir>();
        world_ = std::make_unique<sim::SimWorld>();
        side_ = std::make_unique<Side>(*world_, "10.0.0.1", dir_->filePath("gin.conf"));
    }
    void cleanup() {
        // The Side goes first because it was built on the world. The directory stays until the
        // next init() replaces it or the test object is destroyed.
        side_.reset();
        world_.reset();
    }

    void eachChoiceMarksItselfAlone() {
        Side& s = *side_;
        TableMenus& menus = s.window.Menus();
        struct Choice {
            int command;
            std::function<bool()> tookEffect;
        };
        // One inner vector per exclusive group. Times are expected in milliseconds, so
        // CMD_INTERVAL_5 must give 5000 and CMD_GRACE_3 must give 180000. The zoom scales can be
        // compared with == because 1.0, 1.25, 1.5 and 2.0 are exact in binary; a scale such as 1.1
        // would need a tolerance.
        const std::vector<std::vector<Choice>> groups = {
            {{CMD_ANIM_SLOW, [&] { return s.window.Options().animDelay == 350 && s.settings.Anim() == 350; }},
             {CMD_ANIM_NORMAL,
              [&] { return s.window.Options().animDelay == 200 && s.settings.Anim() == 200; }},
             {CMD_ANIM_FAST, [&] { return s.window.Options().animDelay == 50 && s.settings.Anim() == 50; }}},
            {{CMD_LEVEL_STANDARD,
              [&] {
                  return s.window.Options().level == LEVEL_STANDARD && s.settings.Level() == LEVEL_STANDARD;
              }},
             {CMD_LEVEL_EXPERT,
              [&] {
                  return s.window.Options().level == LEVEL_EXPERT && s.settings.Level() == LEVEL_EXPERT;
              }}},
            {{CMD_LANGUAGE_SYSTEM, [&] { return s.settings.Language().isEmpty(); }},
             {CMD_LANGUAGE_EN, [&] { return s.settings.Language() == "en"; }},
             {CMD_LANGUAGE_DE, [&] { return s.settings.Language() == "de"; }},
             {CMD_LANGUAGE_FR, [&] { return s.settings.Language() == "fr"; }}},
            {{CMD_ATTEMPTS_2, [&] { return s.link.AttemptLimit() == 2 && s.settings.IntRa() == 2; }},
             {CMD_ATTEMPTS_5, [&] { return s.link.AttemptLimit() == 5 && s.settings.IntRa() == 5; }},
             {CMD_ATTEMPTS_10, [&] { return s.link.AttemptLimit() == 10 && s.settings.IntRa() == 10; }}},
            {{CMD_INTERVAL_5, [&] { return s.link.ResendInterval() == 5000 && s.settings.IntRt() == 5000; }},
             {CMD_INTERVAL_10,
              [&] { return s.link.ResendInterval() == 10000 && s.settings.IntRt() == 10000; }},
             {CMD_INTERVAL_20,
              [&] { return s.link.ResendInterval() == 20000 && s.settings.IntRt() == 20000; }},
             {CMD_INTERVAL_30,
              [&] { return s.link.ResendInterval() == 30000 && s.settings.IntRt() == 30000; }}},
            {{CMD_AUTOCHECK_NONE,
              [&] { return s.window.Options().autocheck == 0 && !s.window.Session().AutocheckRunning(); }},
             {CMD_AUTOCHECK_15,
              [&] { return s.window.Options().autocheck == 15000 && s.settings.TimeOut() == 15000; }},
             {CMD_AUTOCHECK_30,
              [&] { return s.window.Options().autocheck == 30000 && s.settings.TimeOut() == 30000; }},
             {CMD_AUTOCHECK_60,
              [&] { return s.window.Options().autocheck == 60000 && s.settings.TimeOut() == 60000; }}},
            {{CMD_GRACE_NONE, [&] { return s.link.ResumeGrace() == 0 && s.settings.ResumeGrace() == 0; }},
             {CMD_GRACE_1,
              [&] { return s.link.ResumeGrace() == 60000 && s.settings.ResumeGrace() == 60000; }},
             {CMD_GRACE_3,
              [&] { return s.link.ResumeGrace() == 180000 && s.settings.ResumeGrace() == 180000; }},
             {CMD_GRACE_10,
              [&] { return s.link.ResumeGrace() == 600000 && s.settings.ResumeGrace() == 600000; }}},
            {{CMD_ZOOM_100, [&] { return s.window.Zoom().Scale() == 1.0 && s.settings.Zoom() == 100; }},
             {CMD_ZOOM_125, [&] { return s.window.Zoom().Scale() == 1.25 && s.settings.Zoom() == 125; }},
             {CMD_ZOOM_150, [&] { return s.window.Zoom().Scale() == 1.5 && s.settings.Zoom() == 150; }},
             {CMD_ZOOM_200, [&] { return s.window.Zoom().Scale() == 2.0 && s.settings.Zoom() == 200; }}},
        };
        for (const auto& group : groups) {
            // Backwards too, so that a choice never only keeps what was there.
            std::vector<const Choice*> order;
            for (const Choice& c : group) order.push_back(&c);
            // The last choice is now in the list twice running: three choices A, B, C give A B C C
            // B A. Choosing C again while it is already marked must leave it marked, which a plain
            // toggle would fail.
            for (auto it = group.rbegin(); it != group.rend(); ++it) order.push_back(&*it);
            for (const Choice* chosen : order) {
                menus.RunCommand(chosen->command);
                const QByteArray name = QByteArray::number(chosen->command);
                QVERIFY2(chosen->tookEffect(), name.constData());
                for (const Choice& c : group) {
                    QAction* a = menus.ActionFor(c.command);
                    // A missing action fails here and leaves the slot, so the isChecked() call
                    // below never sees a null pointer.
                    QVERIFY2(a && a->isCheckable(), QByteArray::number(c.command).constData());
                    // The comparison works both ways: the chosen action must be checked and its
                    // neighbours in the group unchecked.
                    QVERIFY2(
                        a->isChecked() == (c.command == chosen->command),
                        (name + " chosen, " + QByteArray::number(c.command) + " marked wrong").constData());
                }
            }
        }
    }

    void switchesTurnOffAndOn() {
        Side& s = *side_;
        TableMenus& menus = s.window.Menus();
        struct Switch {
            int command;
            std::function<bool()> on;
            std::function<bool()> stored;
        };
        // The two notices count as on when their value is 0, while sound is stored as FLAG_YES.
        // The lambdas hide that difference from the loop below.
        const Switch switches[] = {
            {CMD_START_NOTICE, [&] { return s.window.Options().startNotice == 0; },
             [&] { return s.settings.Start() == 0; }},
            {CMD_MESSAGE_NOTICE, [&] { return s.window.Options().messageNotice == 0; },
             [&] { return s.settings.Message() == 0; }},
            {CMD_SOUND, [&] { return s.window.Options().SoundOn(); },
             [&] { return s.settings.Sound() == FLAG_YES; }},
        };
        for (const Switch& sw : switches) {
            const QByteArray name = QByteArray::number(sw.command);
            const bool before = sw.on();
            // Starting from whatever the default is, the same command runs twice: a switch that is
            // on must go off, then on again. Both states are covered without assuming the default,
            // and the switch ends where it began.
            for (bool expected : {!before, before}) {
                menus.RunCommand(sw.command);
                QVERIFY2(sw.on() == expected && sw.stored() == expected, name.constData());
                QVERIFY2(menus.ActionFor(sw.command)->isChecked() == expected, name.constData());
            }
        }
    }
};

// Supplies main() and runs the private slots. The .moc include that follows is needed because the
// Q_OBJECT class is defined in a source file, not a header.
QTEST_MAIN(TableMenusTest)
#include "TableMenusTest.moc"
