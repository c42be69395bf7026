// Helpers of the dialog tests: answering modal dialogs while a test waits in
// exec(), saving screenshots, and keeping settings away from the user's own
// files.
#pragma once

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QPointer>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <QtTest>

#include <functional>
#include <vector>

namespace gin::test {

// Types `text` into `widget` one character at a time, as a keyboard sends
// them; unlike QTest::keyClicks it takes any character, not only ASCII.
inline void TypeText(QWidget* widget, const QString& text) {
    for (char32_t c : text.toUcs4()) {
        const QString one = QString::fromUcs4(&c, 1);
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, one);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, one);
        QApplication::sendEvent(widget, &press);
        QApplication::sendEvent(widget, &release);
    }
}

// Acts on the modal dialogs of a test, one step for each time the active
// modal widget changes (a dialog opens, or the one below comes back when a
// message box closes). A step that does not close its dialog leaves it to the
// watchdog, which rejects whatever is still open after a few seconds so that
// a failing test ends instead of hanging.
class ModalDriver : public QObject {
  public:
    using Step = std::function<void(QWidget* modal)>;

    explicit ModalDriver(std::vector<Step> steps) : steps_(std::move(steps)) {
        poll_.setInterval(5);
        QObject::connect(&poll_, &QTimer::timeout, this, [this] { Poll(); });
        poll_.start();
        watchdog_.setSingleShot(true);
        watchdog_.setInterval(5000);
        QObject::connect(&watchdog_, &QTimer::timeout, this, [this] {
            timedOut_ = true;
            while (QWidget* modal = QApplication::activeModalWidget()) modal->close();
        });
        watchdog_.start();
    }

    // Steps run so far, and whether the watchdog had to step in.
    std::size_t StepsRun() const { return next_; }
    bool TimedOut() const { return timedOut_; }

  private:
    void Poll() {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == current_) return;
        current_ = modal;
        if (!modal || next_ >= steps_.size()) return;
        Step step = steps_[next_++];
        QPointer<QWidget> target(modal);
        // Run outside the timer's slot, so that a step that opens another
        // modal dialog does not keep this timer from noticing it.
        QTimer::singleShot(0, this, [step, target] {
            if (target) step(target);
        });
    }

    std::vector<Step> steps_;
    std::size_t next_ = 0;
    QPointer<QWidget> current_;
    QTimer poll_;
    QTimer watchdog_;
    bool timedOut_ = false;
};

// Saves a picture of `widget` as <build folder>/screenshots/<name>.png.
inline void SaveScreenshot(QWidget* widget, const QString& name) {
    const QString folder = QStringLiteral(GIN_SCREENSHOT_DIR);
    QDir().mkpath(folder);
    widget->grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
}

// Points every QSettings store of the user scope, and the standard locations,
// at a temporary folder for the whole test run.
class TemporarySettings {
  public:
    TemporarySettings() {
        QStandardPaths::setTestModeEnabled(true);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir_.path());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir_.path());
    }
    QString Path() const { return dir_.path(); }
    QString File(const QString& name) const { return dir_.filePath(name); }

  private:
    QTemporaryDir dir_;
};

}  // namespace gin::test
