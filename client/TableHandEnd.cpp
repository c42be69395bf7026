// TableWindow: what a scored hand came to (the Score dialog's last line), and
// the records of finished hands and matches in the statistics.
#include <QStringList>

#include <cstdlib>

#include "client/Statistics.h"
#include "client/TableWindow.h"

namespace gin {

namespace {

QString NameOf(const PlayerRecord& p) {
    return QString::fromStdString(p.name);
}

}  // namespace

// One or two sentences on the last hand: who knocked or went gin, who scored
// how much and for what, and at the end of a match the bonuses.
QString DescribeOutcome(const HandOutcome& o, const QString names[2]) {
    const QString& knocker = names[o.knocker];
    const QString& winner = names[o.winner];
    QString text = o.gin ? QStringLiteral("%1 went gin").arg(knocker)
                         : QStringLiteral("%1 knocked with %2").arg(knocker).arg(o.unmatched[o.knocker]);
    if (o.undercut) text += QStringLiteral(", %1 undercut with %2").arg(winner).arg(o.unmatched[o.winner]);
    if (o.points == 0) {
        text += QStringLiteral(": no points.");
    } else {
        const int difference = std::abs(o.unmatched[0] - o.unmatched[1]);
        const int ginBonus = o.unmatched[o.winner] == 0 ? kGinBonus : 0;
        const int undercutBonus = o.points - difference - ginBonus;
        QStringList parts;
        if (difference > 0) parts << QString::number(difference);
        if (ginBonus > 0) parts << QStringLiteral("%1 gin bonus").arg(ginBonus);
        if (undercutBonus > 0) parts << QStringLiteral("%1 undercut bonus").arg(undercutBonus);
        text += QStringLiteral(": %1 scores %2").arg(winner).arg(o.points);
        if (parts.size() > 1 || ginBonus > 0 || undercutBonus > 0)
            text += QStringLiteral(" (%1)").arg(parts.join(QStringLiteral(" + ")));
        text += QLatin1Char('.');
    }
    if (o.matchWinner >= 0) {
        text += QStringLiteral(" Match to %1: %2 match bonus; %3 per hand won: %4 %5, %6 %7.")
                    .arg(names[o.matchWinner])
                    .arg(o.matchBonus)
                    .arg(kHandBonus)
                    .arg(names[0])
                    .arg(o.handBonus[0])
                    .arg(names[1])
                    .arg(o.handBonus[1]);
    }
    return text;
}

void TableWindow::SetStatistics(Statistics* statistics) {
    if (statistics_) {
        statistics_->Flush();
        statistics_->SetFailureReport({});
    }
    statistics_ = statistics;
    if (statistics_)
        statistics_->SetFailureReport([this](const QString& text) {
            if (prompts_.message) prompts_.message(text, MessageIcon::Exclamation);
        });
}

void TableWindow::NoteHandScored(bool localKnocked, std::uint8_t result) {
    lastOutcome_ = OutcomeOfScoredHand(game_, localKnocked ? 0 : 1, result);
    haveOutcome_ = true;
    const QString names[2] = {NameOf(game_.players[0]), NameOf(game_.players[1])};
    lastOutcomeText_ = DescribeOutcome(lastOutcome_, names);
    if (!statistics_) return;

    // The opponent is the computer when this side started it; a client always
    // plays against a person's game server; otherwise nobody knows.
    const int computer = launchedComputer_ ? 1 : link_.GetRole() == ROLE_CLIENT ? 0 : -1;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    HandRecord hand;
    hand.time = now;
    hand.opponent = names[1];
    hand.opponentComputer = computer;
    hand.maxKnock = game_.maxKnock;
    hand.playTo = game_.playTo;
    hand.knocker = lastOutcome_.knocker;
    hand.gin = lastOutcome_.gin;
    hand.undercut = lastOutcome_.undercut;
    hand.winner = lastOutcome_.winner;
    hand.points = lastOutcome_.points;
    hand.myScore = lastOutcome_.scores[0];
    hand.opponentScore = lastOutcome_.scores[1];
    statistics_->RecordHand(hand);
    if (lastOutcome_.matchWinner >= 0) {
        MatchRecord match;
        match.time = now;
        match.opponent = names[1];
        match.opponentComputer = computer;
        match.maxKnock = game_.maxKnock;
        match.playTo = game_.playTo;
        match.myScore = lastOutcome_.scores[0];
        match.opponentScore = lastOutcome_.scores[1];
        match.winner = lastOutcome_.matchWinner;
        match.hands = static_cast<int>(game_.players[0].history.size());
        match.handsWon = game_.players[0].handsWon;
        statistics_->RecordMatch(match);
    }
    // Written from the event loop once the hand's records are all queued,
    // never in the middle of drawing.
    if (flushTimer_ == kNoTimer)
        flushTimer_ = timers_.Start(0, false, [this](TimerId) { FlushStatistics(); });
}

void TableWindow::FlushStatistics() {
    flushTimer_ = kNoTimer;
    if (statistics_) statistics_->Flush();
}

}  // namespace gin
