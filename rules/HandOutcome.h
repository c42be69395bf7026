// What one knocked hand came to, for the players to read: who won it and by
// how much, gin and undercut, and at the end of a match the bonuses. The
// scoring itself (GameState::ScoreHand) uses the same rule.
#pragma once

#include <cstdint>
#include <vector>

#include "cards/GameState.h"

namespace gin {

// The winner of a hand and the points it scores, from both players'
// unmatched points and who knocked (0 or 1).
struct HandWin {
    int winner = 0;
    std::int32_t points = 0;
};
HandWin WinOfHand(int unmatched0, int unmatched1, int knocker);

struct HandOutcome {
    int knocker = 0;
    int winner = 0;
    std::int32_t points = 0;  // the hand's points, bonuses of the hand included
    bool gin = false;         // the knocker had no unmatched points
    bool undercut = false;    // the defender won the hand
    int unmatched[2] = {0, 0};
    // At the end of a match: its winner (0 or 1, else -1), the bonus per
    // hand won for each player and the match bonus of the winner.
    int matchWinner = -1;
    std::int32_t handBonus[2] = {0, 0};
    std::int32_t matchBonus = 0;
    std::int32_t scores[2] = {0, 0};  // running scores after the hand
};

// Read right after ScoreHand, before the hands are reset: the result it
// returned and who knocked.
HandOutcome OutcomeOfScoredHand(const GameState& game, int knocker, std::uint8_t result);

// The melds a hand keeps (slot numbers, each meld in rank order) and its
// unmatched slots, as the display groups them: the arrangement the engine's
// count chose, so that the unmatched cards add up to `points`.
struct HandGrouping {
    std::vector<std::vector<int>> melds;
    std::vector<int> unmatched;
    int points = 0;
};
HandGrouping GroupHand(const GameState& game, int player);

}  // namespace gin
