// The rules engine's count of a hand as pure functions: the ten cards go in
// as a value, the unmatched points and the melds kept for them come out.
// Nothing here reads or writes a game record; GameState::EvaluateHand is
// these functions over a player's slots.
#pragma once

#include <cstdint>

#include "cards/GameState.h"

namespace gin {

inline constexpr std::uint8_t MELD_NONE = 0;
inline constexpr std::uint8_t MELD_RUN = 1;
inline constexpr std::uint8_t MELD_SET = 2;

// One meld found in a hand. Plain data: `MeldRecord{}` is empty; declared
// without an initializer it holds nothing defined until it is written.
struct MeldRecord {
    std::uint8_t kind;
    std::uint8_t count;
    std::uint8_t slots[10];  // hand slots 0..9; a set ascending, a run in rank order
};

inline constexpr int kMeldRecords = 6;

// The meld finder's list: the records found (the first MELD_NONE ends it),
// then the first three runs and the first three sets among them.
struct MeldList {
    MeldRecord melds[kMeldRecords];
    std::uint8_t runCount;
    std::uint8_t runIndex[3];
    std::uint8_t setCount;
    std::uint8_t setIndex[3];
};

// The ten cards a count reads, slot by slot: slot i's card, and whether the
// slot holds it (its `present` is not FLAG_NO). The finder looks only at
// held slots; the unmatched points are summed over all ten, as the rules read.
struct HandValue {
    CardCode card[kHandCards] = {};
    std::uint16_t held = 0;  // bit i: slot i holds its card
};

// A player's slots 0..9, with the cards of slot exchangeSlot and slot 10
// exchanged (kNoSlot: none; the present marks stay where they are). With
// `cards` (eleven codes by slot) those codes stand for the slots' own.
inline HandValue HandValueOf(const PlayerRecord& player, std::uint8_t exchangeSlot = kNoSlot) {
    HandValue h;
    const HandSlot* s = player.slots;
    unsigned held = 0;
    for (int i = 0; i < kHandCards; ++i) {
        h.card[i] = s[i].card;
        held |= unsigned{s[i].present != FLAG_NO} << i;
    }
    h.held = static_cast<std::uint16_t>(held);
    if (exchangeSlot < kHandCards) h.card[exchangeSlot] = s[10].card;
    return h;
}
inline HandValue HandValueOf(const PlayerRecord& player, std::uint8_t exchangeSlot, const CardCode* cards) {
    HandValue h = HandValueOf(player, kNoSlot);
    for (int i = 0; i < kHandCards; ++i) h.card[i] = cards[i];
    if (exchangeSlot < kHandCards) h.card[exchangeSlot] = cards[10];
    return h;
}

// Every set and every run of the held slots, sets first (by rank), then runs
// (suits in the order spades, diamonds, clubs, hearts), with the first three
// runs and the first three sets in the index lists.
MeldList FindMelds(const HandValue& hand);

// The slots listed by the records that are kept (kind not MELD_NONE).
std::uint16_t MatchedSlots(const MeldRecord (&melds)[kMeldRecords]);
// The points of slots 0..9 that no kept record lists.
std::uint8_t SumUnmatched(const HandValue& hand, const MeldRecord (&melds)[kMeldRecords]);

// A count: the unmatched points and the meld records it kept. A kept run
// and a kept set may still share a card where the run (or a set of four)
// can give it up and stay a meld; the card is then matched once.
struct Evaluation {
    std::uint8_t points;
    MeldRecord kept[kMeldRecords];  // a record of kind MELD_NONE holds nothing else
};

// The engine's count: the finder, then the overlap resolvers by the numbers
// of runs and sets found. `points` is always SumUnmatched of `kept`.
Evaluation Evaluate(const HandValue& hand);
// The same count alone, and the arrangement only where `kept` (six records)
// is given.
std::uint8_t CountUnmatched(const HandValue& hand, MeldRecord* kept = nullptr);

// The overlap resolvers (rules/Resolve.cpp): each tries its fixed
// arrangements of the found list, keeps the first with the fewest unmatched
// points (written to `kept` when given) and returns its count.
std::uint8_t ResolveRunAndSet(const HandValue& hand, MeldList list, MeldRecord* kept);
std::uint8_t ResolveTwoRunsOneSet(const HandValue& hand, MeldList list, MeldRecord* kept);
std::uint8_t ResolveOneRunTwoSets(const HandValue& hand, MeldList list, MeldRecord* kept);
std::uint8_t ResolveTwoRunsTwoSets(const HandValue& hand, MeldList list, MeldRecord* kept);
// The least unmatched points over every arrangement of the found melds that
// uses each card at most once (sub-melds included): three runs and three sets.
std::uint8_t BestArrangement(const HandValue& hand, const MeldList& list, MeldRecord* kept = nullptr);

}  // namespace gin
