// One move of the local player, whoever makes it: a click, a key or a drop
// at gin's table, the standard strategy or the expert. MatchFlow::Check says
// whether the rules allow it now, and why not; MatchFlow::Play carries it out.
#pragma once

#include <cstdint>

#include "cards/CardCode.h"

namespace gin {

enum class MoveKind : std::uint8_t { TakeStock, TakeUpcard, Pass, Discard, Knock };

struct Move {
    MoveKind kind = MoveKind::Pass;
    std::uint8_t slot = kNoSlot;  // Discard and Knock: the hand slot whose card goes

    static constexpr Move TakeStock() { return {MoveKind::TakeStock, kNoSlot}; }
    static constexpr Move TakeUpcard() { return {MoveKind::TakeUpcard, kNoSlot}; }
    static constexpr Move Pass() { return {MoveKind::Pass, kNoSlot}; }
    static constexpr Move Discard(std::uint8_t slot) { return {MoveKind::Discard, slot}; }
    static constexpr Move Knock(std::uint8_t slot) { return {MoveKind::Knock, slot}; }

    bool operator==(const Move&) const = default;
};

// Why the rules refuse a local move now.
enum class LocalRefusal : std::uint8_t {
    None,
    NotPlaying,     // no hand in play, or a movement is being shown
    OpponentsTurn,  // the opponent is to move
    CardInHand,     // a take while the drawn card is still to be discarded
    UpcardOffered,  // the stock on the first turn, while the upcard is offered
    BothPassed,     // the upcard after both players passed on it
    EmptyPile,      // a take from a pile that holds no card
    NoOffer,        // a pass outside the two offers of the upcard
    DrawFirst,      // a discard or knock before the draw
    NoCard,         // a discard or knock of no card (nothing selected, an empty slot)
    UpcardTaken,    // a discard or knock of the card just taken from the discard pile
    KnockTooHigh,   // a knock that keeps more unmatched points than the maximum knock score
};

}  // namespace gin
