// What one player may know of a match: its own hand and what both players
// have seen face up. The expert strategy decides from this alone, so that it
// cannot use the cards it could not see at a real table (the opponent's hand
// and the order of the stock), although its game record holds them.
#pragma once

#include <cstdint>
#include <vector>

#include "cards/GameState.h"
#include "rules/HandCount.h"

namespace gin {

struct PlayerView {
    std::uint8_t phase = PhaseIdle;
    CardCode hand[kHandSlots] = {};  // the player's own slots; kNoCard where empty
    HandMask ownHand = 0;
    std::vector<CardCode> discardPile;  // bottom first, the top last
    std::uint8_t stockCount = 0;
    std::vector<CardCode> stockTail;  // the bottom of the stock, seen when it came from the discard pile
    std::uint8_t stockRefills = 0;    // times the stock was refilled from the discard pile in this hand
    std::uint8_t draws = 0;           // cards drawn by both players in this hand (at most 255)
    std::uint8_t opponentCardCount = 0;
    HandMask opponentHeld = 0;       // taken from the discard pile by the opponent and not given back
    HandMask opponentTaken = 0;      // every card the opponent took from the discard pile
    HandMask opponentDiscarded = 0;  // every card the opponent laid on the discard pile
    HandMask opponentPassed = 0;     // cards the opponent left on top of the discard pile
    CardCode mustKeep = kNoCard;     // taken from the discard pile in this turn: it may not go back
    std::int32_t ownScore = 0;
    std::int32_t opponentScore = 0;
    std::int32_t playTo = 100;
    std::uint8_t maxKnock = 10;

    bool operator==(const PlayerView&) const = default;

    // The cards whose place the player cannot know: the opponent's hand
    // apart from what it took from the discard pile, and the stock apart
    // from its seen bottom.
    HandMask Unseen() const;
};

// The one way to build a view: from the game record, copying only the
// player's own hand and what was seen face up.
PlayerView MakePlayerView(const GameState& game, int player);

}  // namespace gin
