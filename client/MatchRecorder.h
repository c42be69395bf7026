// What this side keeps of the hands and matches it plays: the outcome of the
// last scored hand (the Score dialog's last line) and the records of finished
// hands and matches in the player's statistics.
#pragma once

#include <QString>

#include <functional>

#include "cards/GameState.h"
#include "platform/Timers.h"
#include "rules/HandOutcome.h"

namespace gin {

class Statistics;

class MatchRecorder {
  public:
    explicit MatchRecorder(Timers& timers) : timers_(timers) {}
    ~MatchRecorder();
    MatchRecorder(const MatchRecorder&) = delete;
    MatchRecorder& operator=(const MatchRecorder&) = delete;

    // The store every finished hand and match is recorded in; none by
    // default. A store that cannot write says so through the failure report.
    void SetStatistics(Statistics* statistics);
    void SetFailureReport(std::function<void(const QString&)> failure) { failure_ = std::move(failure); }
    Statistics* GetStatistics() const { return statistics_; }

    // This side started the computer opponent at this level: the opponent of
    // the records from now on.
    void ComputerStarted(int level);
    bool ComputerLaunched() const { return launchedComputer_; }
    int LaunchedLevel() const { return launchedLevel_; }

    // A hand was just scored on `game` (player 0 this side; `asClient`
    // whether this side is a client, whose opponent is always a person):
    // keeps what it came to and records it, and the match when it ended.
    // The records are written from the event loop, never in the middle of
    // drawing.
    void HandScored(const GameState& game, bool localKnocked, std::uint8_t result, bool asClient);
    // The match as it stands, marked abandoned, written at once; it counts
    // as lost for a reader that does not know the mark.
    void MatchAbandoned(const GameState& game, bool asClient);

    // What the last scored hand came to; false before the first.
    bool HasLastOutcome() const { return haveOutcome_; }
    const HandOutcome& LastOutcome() const { return lastOutcome_; }
    const QString& LastOutcomeText() const { return lastOutcomeText_; }

  private:
    // Who the opponent is: the computer (1) with its level, a person (0), or unknown (-1).
    void OpponentKind(bool asClient, int& computer, QString& level) const;
    void Flush();

    Timers& timers_;
    Statistics* statistics_ = nullptr;
    std::function<void(const QString&)> failure_;
    TimerId flushTimer_ = kNoTimer;
    bool launchedComputer_ = false;
    int launchedLevel_ = 0;
    bool haveOutcome_ = false;
    HandOutcome lastOutcome_;
    QString lastOutcomeText_;
};

// One or two sentences on a scored hand for the Score dialog, with the names
// of player 0 and player 1.
QString DescribeOutcome(const HandOutcome& outcome, const QString names[2]);

}  // namespace gin
