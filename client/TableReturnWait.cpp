// TableReturnWait: the countdown in the status bar and the Stop waiting button.
#include "client/TableReturnWait.h"

#include <QCoreApplication>
#include <QPushButton>

#include <algorithm>

#include "cards/GameState.h"
#include "client/TableRenderer.h"
#include "client/TableStatusBar.h"
#include "net/NetLink.h"

namespace gin {

QString ReturnCountdownText(const QString& name, std::uint64_t remainingMs) {
    // Rounds up, so 160400 ms gives 161 and reads 2:41, and 0:00 appears only when nothing is
    // left.
    const std::uint64_t seconds = (remainingMs + 999) / 1000;
    return QCoreApplication::translate("gin", "Connection lost: waiting for %1 to come back (%2:%3)")
        .arg(name)
        .arg(seconds / 60)
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

TableReturnWait::TableReturnWait(NetLink& link, Timers& timers, const Clock* clock, const GameState& game,
                                 TableStatusBar& status, QWidget& table, Hooks hooks)
    : link_(link), timers_(timers), clock_(clock), game_(game), status_(status), hooks_(std::move(hooks)) {
    giveUpButton_ =
        NewTableButton(QCoreApplication::translate("gin", "Stop waiting"),
                       QCoreApplication::translate(
                           "gin", "Stop waiting for the opponent to come back and end the match (Escape)"),
                       &table);
    giveUpButton_->setObjectName(QStringLiteral("giveUp"));
    // The button is the connection's context, as this class is no QObject.
    QObject::connect(giveUpButton_, &QPushButton::clicked, giveUpButton_, [this] { GiveUp(); });
    link_.SetSuspendHook([this](bool suspended) { OnSuspended(suspended); });
}

TableReturnWait::~TableReturnWait() {
    // The hook and the timer's callback both hold `this`, so both are withdrawn before the members
    // go.
    link_.SetSuspendHook({});
    if (countdownTimer_ != kNoTimer) timers_.Kill(countdownTimer_);
}

bool TableReturnWait::Waiting() const {
    return link_.Suspended();
}

void TableReturnWait::OnSuspended(bool suspended) {
    if (suspended) {
        if (hooks_.began) hooks_.began();
        // The starting value for counting without a clock; with one, ShowCountdown works from the
        // link's deadline instead.
        countdownLeftMs_ = link_.ResumeGrace();
        giveUpButton_->show();
        giveUpButton_->raise();
        ShowCountdown();
        return;
    }
    Stop();
    if (hooks_.ended) hooks_.ended();
}

// Draws the notice and starts a one-shot timer that calls this again, until the wait ends or the
// time is up. OnSuspended calls it too, so a pending timer is killed first and two never run side
// by side.
void TableReturnWait::ShowCountdown() {
    if (countdownTimer_ != kNoTimer) timers_.Kill(countdownTimer_);
    countdownTimer_ = kNoTimer;
    if (!Waiting()) {
        Stop();
        return;
    }
    std::uint64_t left = countdownLeftMs_;
    if (clock_) {
        const std::uint64_t now = clock_->NowMs();
        const std::uint64_t end = link_.SuspendDeadlineMs();
        // The values are unsigned: past the deadline a plain subtraction would wrap to a huge
        // time.
        left = end > now ? end - now : 0;
    }
    const std::string& name = game_.players[1].name;
    const QString who =
        name.empty() ? QCoreApplication::translate("gin", "your opponent") : QString::fromStdString(name);
    // A long name is cut with an ellipsis, so that the time left stays in view.
    QString text = ReturnCountdownText(who, left);
    // Drops one more character each round until the text fits; at least one stays, even if the
    // text is still too wide.
    for (qsizetype keep = who.size() - 1; keep > 0 && !status_.Fits(0, text); --keep)
        text = ReturnCountdownText(who.left(keep) + QChar(0x2026), left);
    status_.SetNotice(text);
    if (left == 0) return;  // NetLink ends the wait now
    // The next change of the shown second.
    const std::uint64_t step = left % 1000 == 0 ? 1000 : left % 1000;
    // With 160400 ms left the step is 400, which lands on 160000 and shows 2:40; from there each
    // step is a full 1000.
    countdownTimer_ = timers_.Start(static_cast<std::uint32_t>(step), false, [this, step](TimerId) {
        // This timer has fired, so its id is forgotten before ShowCountdown could kill it.
        countdownTimer_ = kNoTimer;
        countdownLeftMs_ -= std::min(countdownLeftMs_, step);
        ShowCountdown();
    });
}

void TableReturnWait::Stop() {
    if (countdownTimer_ != kNoTimer) timers_.Kill(countdownTimer_);
    countdownTimer_ = kNoTimer;
    giveUpButton_->hide();
    status_.SetNotice(QString());
}

void TableReturnWait::GiveUp() {
    // Does nothing once the wait is over, so a late key or click cannot end a resumed match.
    if (!Waiting()) return;
    Stop();
    // As a lost link: its box, then the end of the match.
    link_.GiveUp();
}

}  // namespace gin
