// The table while a lost opponent is waited for: NetLink holds the match for
// the grace time when both sides can come back to it; meanwhile the status
// bar counts the time down, moves are ignored and the player may give the
// wait up. The grace time is a setting of the Internet play menu
// (client/TableMenus.cpp).
#include <QCoreApplication>
#include <QPushButton>

#include <algorithm>

#include "client/TableLayout.h"
#include "client/TableWindow.h"
#include "client/dialogs/ClientSettings.h"

namespace gin {

namespace {

// Stop waiting: right of the piles, in table units, where nothing else lies
// while a hand is played.
constexpr Rect kGiveUpRect{462, 180, 582, 202};
}  // namespace

QString TableWindow::ReturnCountdownText(const QString& name, std::uint64_t remainingMs) {
    const std::uint64_t seconds = (remainingMs + 999) / 1000;
    return QCoreApplication::translate("gin", "Connection lost: waiting for %1 to come back (%2:%3)")
        .arg(name)
        .arg(seconds / 60)
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

bool TableWindow::WaitingForReturn() const {
    return link_.Suspended();
}

void TableWindow::InstallResume() {
    giveUpButton_ = new QPushButton(QCoreApplication::translate("gin", "Stop waiting"), view_);
    giveUpButton_->setObjectName(QStringLiteral("giveUp"));
    giveUpButton_->setFocusPolicy(Qt::NoFocus);
    giveUpButton_->setAccessibleDescription(QCoreApplication::translate(
        "gin", "Stop waiting for the opponent to come back and end the match (Escape)"));
    giveUpButton_->hide();
    connect(giveUpButton_, &QPushButton::clicked, this, [this] { GiveUpWaiting(); });
    giveUpButton_->setFont(TableFont());
    zoom_->Pin(giveUpButton_, kGiveUpRect, 12);
    link_.SetSuspendHook([this](bool suspended) { OnLinkSuspended(suspended); });
    // Back as the client: the server's copy of the match is asked for and
    // checked against this one (and taken where they differ).
    link_.SetResumedHook([this] {
        if (link_.GetRole() == ROLE_CLIENT) session_->Flow().RequestResumeState();
    });
}

void TableWindow::OnLinkSuspended(bool suspended) {
    if (suspended) {
        // A card being carried goes back: nothing is played now.
        input_->EndDrag(true);
        countdownLeftMs_ = link_.ResumeGrace();
        giveUpButton_->show();
        giveUpButton_->raise();
        ShowReturnCountdown();
        return;
    }
    StopReturnCountdown();
    // The authority's copy may have put the table right meanwhile.
    if (session_->Connected()) Redraw();
}

void TableWindow::ShowReturnCountdown() {
    if (countdownTimer_ != kNoTimer) timers_.Kill(countdownTimer_);
    countdownTimer_ = kNoTimer;
    if (!WaitingForReturn()) {
        StopReturnCountdown();
        return;
    }
    std::uint64_t left = countdownLeftMs_;
    if (clock_) {
        const std::uint64_t now = clock_->NowMs();
        const std::uint64_t end = link_.SuspendDeadlineMs();
        left = end > now ? end - now : 0;
    }
    const std::string& name = game_.players[1].name;
    const QString who =
        name.empty() ? QCoreApplication::translate("gin", "your opponent") : QString::fromStdString(name);
    // A long name is cut with an ellipsis, so that the time left stays in view.
    QString text = ReturnCountdownText(who, left);
    for (qsizetype keep = who.size() - 1; keep > 0 && !status_->Fits(0, text); --keep)
        text = ReturnCountdownText(who.left(keep) + QChar(0x2026), left);
    status_->SetNotice(text);
    if (left == 0) return;  // NetLink ends the wait now
    // The next change of the shown second.
    const std::uint64_t step = left % 1000 == 0 ? 1000 : left % 1000;
    countdownTimer_ = timers_.Start(static_cast<std::uint32_t>(step), false, [this, step](TimerId) {
        countdownTimer_ = kNoTimer;
        countdownLeftMs_ -= std::min(countdownLeftMs_, step);
        ShowReturnCountdown();
    });
}

void TableWindow::StopReturnCountdown() {
    if (countdownTimer_ != kNoTimer) timers_.Kill(countdownTimer_);
    countdownTimer_ = kNoTimer;
    if (giveUpButton_) giveUpButton_->hide();
    status_->SetNotice(QString());
}

void TableWindow::GiveUpWaiting() {
    if (!WaitingForReturn()) return;
    StopReturnCountdown();
    // As a lost link: its box, then the end of the match.
    link_.GiveUp();
}

}  // namespace gin
