// Scoring a knocked hand and deciding the match.
#include <string>

#include "cards/GameState.h"
#include "rules/HandOutcome.h"

namespace gin {

// Returns kMatchGoesOn or the match winner's index, and changes scores, hand counts and histories
// on the way.
std::uint8_t GameState::ScoreHand(std::uint8_t knockMark, bool onGameServer) {
    const int u0 = EvaluateHand(0, kNoSlot);
    const int u1 = EvaluateHand(1, kNoSlot);
    // Any value but FLAG_YES makes player 1 the knocker.
    const int knocker = knockMark == FLAG_YES ? 0 : 1;

    const HandWin win = WinOfHand(u0, u1, knocker);
    const int winner = win.winner;
    const std::int32_t points = win.points;
    players[winner].score += points;
    ++players[winner].handsWon;
    // The hand's loser plays first next time: winner 0 gives 1.
    if (onGameServer) nextHandFirst = static_cast<std::uint8_t>(1 - winner);

    std::uint8_t result = kMatchGoesOn;
    if (players[0].score >= playTo || players[1].score >= playTo) {
        // Picked before the bonuses, so hands won cannot turn the result; equal scores go to
        // player 0.
        const int matchWinner = players[1].score > players[0].score ? 1 : 0;
        for (int p = 0; p < 2; ++p) {
            players[p].score += kHandBonus * players[p].handsWon;
            if (p == matchWinner) players[p].score += kMatchBonus;
        }
        result = static_cast<std::uint8_t>(matchWinner);
    }
    for (PlayerRecord& pl : players) pl.history.push_back(std::to_string(pl.score));
    return result;
}

}  // namespace gin
