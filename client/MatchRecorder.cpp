// MatchRecorder: the last hand's outcome and the statistics' records.
#include "client/MatchRecorder.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QStringList>

#include <cstdlib>

#include "autoplayer/BotLevel.h"
#include "client/Statistics.h"
#include "client/dialogs/ClientSettings.h"

namespace gin {

namespace {

QString NameOf(const PlayerRecord& p) {
    return QString::fromStdString(p.name);
}

}  // namespace

// One or two sentences on the last hand: who knocked or went gin, who scored
// how much and for what, and at the end of a match the bonuses.
QString DescribeOutcome(const HandOutcome& o, const QString names[2]) {
    // Names are indexed by player number, as are the unmatched counts and hand bonuses.
    const QString& knocker = names[o.knocker];
    const QString& winner = names[o.winner];
    QString text = o.gin ? QCoreApplication::translate("gin", "%1 went gin").arg(knocker)
                         : QCoreApplication::translate("gin", "%1 knocked with %2")
                               .arg(knocker)
                               .arg(o.unmatched[o.knocker]);
    if (o.undercut)
        text += QCoreApplication::translate("gin", ", %1 undercut with %2")
                    .arg(winner)
                    .arg(o.unmatched[o.winner]);
    if (o.points == 0) {
        text += QCoreApplication::translate("gin", ": no points.");
    } else {
        // The total is split back into its parts: the difference of the counts, the gin bonus, and
        // whatever remains as the undercut bonus. Say the counts are 8 and 5 and the points 13:
        // the difference is 3, there is no gin bonus, and 10 is left for the undercut.
        const int difference = std::abs(o.unmatched[0] - o.unmatched[1]);
        // Decided by the winner's count, not by o.gin, so an undercutting winner with 0 unmatched
        // is shown this bonus too.
        const int ginBonus = o.unmatched[o.winner] == 0 ? kGinBonus : 0;
        const int undercutBonus = o.points - difference - ginBonus;
        QStringList parts;
        if (difference > 0) parts << QString::number(difference);
        if (ginBonus > 0) parts << QCoreApplication::translate("gin", "%1 gin bonus").arg(ginBonus);
        if (undercutBonus > 0)
            parts << QCoreApplication::translate("gin", "%1 undercut bonus").arg(undercutBonus);
        text += QCoreApplication::translate("gin", ": %1 scores %2").arg(winner).arg(o.points);
        // The breakdown is left out when it would just repeat the total: a plain 12-point hand
        // ends in "scores 12." without "(12)".
        if (parts.size() > 1 || ginBonus > 0 || undercutBonus > 0)
            text += QStringLiteral(" (%1)").arg(parts.join(QStringLiteral(" + ")));
        text += QLatin1Char('.');
    }
    // A negative matchWinner means the match goes on.
    if (o.matchWinner >= 0) {
        text +=
            QCoreApplication::translate("gin", " Match to %1: %2 match bonus; %3 per hand won: %4 %5, %6 %7.")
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

MatchRecorder::~MatchRecorder() {
    // Writes what is still queued and removes the failure callback, which holds a pointer to this
    // object. The pending timer holds one as well, so it is killed next.
    SetStatistics(nullptr);
    if (flushTimer_ != kNoTimer) timers_.Kill(flushTimer_);
}

void MatchRecorder::SetStatistics(Statistics* statistics) {
    if (statistics_) {
        // Flushed while the failure report is still attached, so that an error in this last write
        // can reach the user of the old store.
        statistics_->Flush();
        statistics_->SetFailureReport({});
    }
    // The store is not owned here. It must stay alive until it is replaced or this recorder is
    // destroyed, as both flush it.
    statistics_ = statistics;
    if (statistics_)
        statistics_->SetFailureReport([this](const QString& text) {
            // failure_ is looked up when a failure happens, so SetFailureReport may be called
            // before or after SetStatistics.
            if (failure_) failure_(text);
        });
}

void MatchRecorder::ComputerStarted(int level) {
    launchedComputer_ = true;
    launchedLevel_ = level;
}

void MatchRecorder::HandScored(const GameState& game, bool localKnocked, std::uint8_t result, bool asClient) {
    // Player 0 is this side, hence 0 when the local player knocked. The outcome and its text are
    // kept before the check for a store, so the last outcome is available without statistics too.
    lastOutcome_ = OutcomeOfScoredHand(game, localKnocked ? 0 : 1, result);
    haveOutcome_ = true;
    const QString names[2] = {NameOf(game.players[0]), NameOf(game.players[1])};
    lastOutcomeText_ = DescribeOutcome(lastOutcome_, names);
    if (!statistics_) return;

    int computer = -1;
    QString level;
    OpponentKind(asClient, computer, level);
    // Taken once, so a hand and the match it ends carry the same time.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    HandRecord hand;
    hand.time = now;
    hand.opponent = names[1];
    hand.opponentComputer = computer;
    hand.opponentLevel = level;
    hand.maxKnock = game.maxKnock;
    hand.playTo = game.playTo;
    hand.knocker = lastOutcome_.knocker;
    hand.gin = lastOutcome_.gin;
    hand.undercut = lastOutcome_.undercut;
    hand.winner = lastOutcome_.winner;
    hand.points = lastOutcome_.points;
    hand.myScore = lastOutcome_.scores[0];
    hand.opponentScore = lastOutcome_.scores[1];
    statistics_->RecordHand(hand);
    // The match record follows the record of the hand that ended it.
    if (lastOutcome_.matchWinner >= 0) {
        MatchRecord match;
        match.time = now;
        match.opponent = names[1];
        match.opponentComputer = computer;
        match.opponentLevel = level;
        match.maxKnock = game.maxKnock;
        match.playTo = game.playTo;
        match.myScore = lastOutcome_.scores[0];
        match.opponentScore = lastOutcome_.scores[1];
        match.winner = lastOutcome_.matchWinner;
        // The number of hands is the length of player 0's history.
        match.hands = static_cast<int>(game.players[0].history.size());
        match.handsWon = game.players[0].handsWon;
        statistics_->RecordMatch(match);
    }
    // Written from the event loop once the hand's records are all queued,
    // never in the middle of drawing.
    if (flushTimer_ == kNoTimer) flushTimer_ = timers_.Start(0, false, [this](TimerId) { Flush(); });
}

// Having launched the computer outweighs asClient. A launched level other than LEVEL_EXPERT is
// recorded as Standard.
void MatchRecorder::OpponentKind(bool asClient, int& computer, QString& level) const {
    // The opponent is the computer when this side started it; a client always
    // plays against a person's game server; otherwise nobody knows.
    computer = launchedComputer_ ? 1 : asClient ? 0 : -1;
    // The level it was started with.
    level = !launchedComputer_ ? QString()
                               : QLatin1String(BotLevelName(
                                     launchedLevel_ == LEVEL_EXPERT ? BotLevel::Expert : BotLevel::Standard));
}

void MatchRecorder::MatchAbandoned(const GameState& game, bool asClient) {
    if (!statistics_) return;
    MatchRecord match;
    match.time = QDateTime::currentDateTimeUtc();
    match.opponent = NameOf(game.players[1]);
    OpponentKind(asClient, match.opponentComputer, match.opponentLevel);
    match.maxKnock = game.maxKnock;
    match.playTo = game.playTo;
    // No hand has just been scored here, so the scores come from the game itself and not from
    // lastOutcome_.
    match.myScore = game.players[0].score;
    match.opponentScore = game.players[1].score;
    // Player 1 is the opponent, so this side is entered as the loser.
    match.winner = 1;
    match.hands = static_cast<int>(game.players[0].history.size());
    match.handsWon = game.players[0].handsWon;
    match.abandoned = true;
    statistics_->RecordMatch(match);
    // Does not wait for the timer, and takes along hand records still queued.
    statistics_->Flush();
}

void MatchRecorder::Flush() {
    // Cleared first, so the next scored hand can start a new timer and the destructor does not
    // kill a spent one. The store may have been detached since the timer was started.
    flushTimer_ = kNoTimer;
    if (statistics_) statistics_->Flush();
}

}  // namespace gin
