// Unmatched points of ten cards given as a set, for searches that count
// millions of hands: the same count as GameState::EvaluateHand, without a
// game record, hand slots or meld records.
//
// A hand is a 64-bit mask with 16 bits per suit in the meld finder's scan
// order (spades, diamonds, clubs, hearts) and bit = rank (1 ace .. 13 king)
// within a suit's lane.
#pragma once

#include <array>
#include <bit>
#include <cstdint>

#include "cards/CardCode.h"
#include "cards/DeckTable.h"

namespace gin {

using HandMask = std::uint64_t;

namespace detail {
constexpr int LaneOfSuit(std::uint8_t suitCode) {
    return (suitCode - SUIT_SPADES) / 20;
}
constexpr std::array<std::uint8_t, 53> MakeBitOfCard() {
    std::array<std::uint8_t, 53> t{};
    for (int c = 1; c <= 52; ++c)
        t[c] = static_cast<std::uint8_t>(16 * LaneOfSuit(kCardValues[c].suit) + kCardValues[c].rank);
    return t;
}
constexpr std::array<CardCode, 64> MakeCardOfBit() {
    std::array<CardCode, 64> t{};
    for (int c = 1; c <= 52; ++c) t[MakeBitOfCard()[c]] = static_cast<CardCode>(c);
    return t;
}
// One lane's bits in all four lanes.
constexpr HandMask Replicate(std::uint32_t lane) {
    return HandMask{lane} | HandMask{lane} << 16 | HandMask{lane} << 32 | HandMask{lane} << 48;
}
}  // namespace detail

inline constexpr std::array<std::uint8_t, 53> kBitOfCard = detail::MakeBitOfCard();
inline constexpr std::array<CardCode, 64> kCardOfBit = detail::MakeCardOfBit();
inline constexpr HandMask kAllCards = detail::Replicate(0x3FFE);

constexpr HandMask MaskOfCard(CardCode c) {
    return HandMask{1} << kBitOfCard[c];
}
constexpr int RankOfBit(int bit) {
    return bit & 15;
}
constexpr int LaneOfBit(int bit) {
    return bit >> 4;
}

namespace detail {
// Points of the ranks set in one suit's lane (bits 1..13, taken as lane >> 1).
constexpr std::array<std::uint8_t, 8192> MakeLanePoints() {
    std::array<std::uint8_t, 8192> t{};
    for (unsigned m = 0; m < 8192; ++m) {
        unsigned sum = 0;
        for (int r = 1; r <= 13; ++r)
            if (m >> (r - 1) & 1) sum += r >= 10 ? 10 : r;
        t[m] = static_cast<std::uint8_t>(sum);
    }
    return t;
}
inline constexpr std::array<std::uint8_t, 8192> kLanePoints = MakeLanePoints();
}  // namespace detail

// Points of a set of cards (ace 1, two to nine their rank, ten to king 10).
constexpr unsigned PointsOfMask(HandMask m) {
    return unsigned{detail::kLanePoints[m >> 1 & 0x1FFF]} + detail::kLanePoints[m >> 17 & 0x1FFF] +
           detail::kLanePoints[m >> 33 & 0x1FFF] + detail::kLanePoints[m >> 49 & 0x1FFF];
}

// The cards of a hand that stand in a set (three or four of a rank) and
// those that stand in a run (three or more consecutive ranks of a suit).
struct MeldMasks {
    HandMask sets;
    HandMask runs;
};
inline MeldMasks FindMeldMasks(HandMask hand) {
    const std::uint64_t l0 = hand & 0xFFFF, l1 = hand >> 16 & 0xFFFF, l2 = hand >> 32 & 0xFFFF,
                        l3 = hand >> 48;
    const std::uint64_t setRanks = (l0 & l1 & (l2 | l3)) | (l2 & l3 & (l0 | l1));
    // Lane by lane: each window start of three consecutive ranks marks its three cards.
    const HandMask starts = hand & (hand >> 1) & (hand >> 2) & detail::Replicate(0x3FFE);
    const HandMask runs = (starts | starts << 1 | starts << 2) & hand;
    return {hand & detail::Replicate(static_cast<std::uint32_t>(setRanks)), runs};
}

// Unmatched points of exactly ten distinct cards, as EvaluateHand counts
// them. Hands whose sets and runs share no card are counted here directly;
// the rest go through the engine's resolvers.
std::uint8_t UnmatchedPoints(HandMask hand);
// The engine's resolvers alone, for the hands with a shared card.
std::uint8_t UnmatchedPointsByEngine(HandMask hand);

inline std::uint8_t UnmatchedPointsFast(HandMask hand, const MeldMasks& m) {
    return static_cast<std::uint8_t>(PointsOfMask(hand) - PointsOfMask(m.sets | m.runs));
}

}  // namespace gin
