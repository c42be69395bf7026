/*
 * Counts a hand's unmatched points from masks alone when no card stands in both a set and a run;
 * otherwise it lays the cards into a reused game record and runs the engine's own evaluation.
 */
#include "rules/HandCount.h"

#include "cards/GameState.h"

namespace gin {

namespace {

// One game record per thread, used only for hands whose melds overlap.
struct Scratch {
    DeckTable table;
    GameState game{GameFlavor::Bot, table};
    Scratch() {
        for (HandSlot& s : game.players[0].slots) s.present = FLAG_NO;
    }
};

}  // namespace

std::uint8_t UnmatchedPointsByEngine(HandMask hand) {
    thread_local Scratch scratch;
    HandSlot* slots = scratch.game.players[0].slots;
    int n = 0;
    for (HandMask m = hand; m && n < kHandCards; m &= m - 1) {
        slots[n].present = FLAG_YES;
        slots[n].card = kCardOfBit[std::countr_zero(m)];
        ++n;
    }
    // The engine adds up card values without reading the present flag, so leftover cards must be
    // cleared too.
    for (int i = n; i < kHandSlots; ++i) {
        slots[i].present = FLAG_NO;
        slots[i].card = kNoCard;
    }
    return scratch.game.EvaluateHand(0, kNoSlot);
}

std::uint8_t UnmatchedPoints(HandMask hand) {
    const MeldMasks m = FindMeldMasks(hand);
    if ((m.sets & m.runs) == 0) return UnmatchedPointsFast(hand, m);
    return UnmatchedPointsByEngine(hand);
}

}  // namespace gin
