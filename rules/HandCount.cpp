/*
 * Counts a hand by mask arithmetic, falling back to the slot-based resolvers when a set and a run
 * share a card.
 */
#include "rules/HandCount.h"

#include "rules/Melds.h"

namespace gin {

std::uint8_t UnmatchedPointsByEngine(HandMask hand) {
    HandValue value;
    int n = 0;
    // Stops at kHandCards so that n stays a valid slot.
    for (HandMask m = hand; m && n < kHandCards; m &= m - 1) {
        value.card[n] = kCardOfBit[std::countr_zero(m)];
        value.held |= static_cast<std::uint16_t>(1u << n);
        ++n;
    }
    return CountUnmatched(value);
}

std::uint8_t UnmatchedPoints(HandMask hand) {
    const MeldMasks m = FindMeldMasks(hand);
    // Disjoint melds can all be kept together.
    if ((m.sets & m.runs) == 0) return UnmatchedPointsFast(hand, m);
    return UnmatchedPointsByEngine(hand);
}

}  // namespace gin
