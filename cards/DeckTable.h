// The constant table of what each card code means: suit, rank and points.
// The card pictures are the client's (TableWindow keeps them by card code).
#pragma once

#include <array>
#include <cstdint>

#include "cards/CardCode.h"

namespace gin {

// Suit code, rank and point value of a card, without its picture. The table
// has 256 rows so that any byte can be looked up; codes above 52 read as
// "no card" (suit 0, rank 0, no points).
struct CardValues {
    std::uint8_t suit;
    std::uint8_t rank;
    std::uint8_t points;
};

namespace detail {
constexpr std::array<CardValues, 256> MakeCardValues() {
    std::array<CardValues, 256> t{};
    constexpr std::uint8_t suitCodes[4] = {SUIT_SPADES, SUIT_CLUBS, SUIT_DIAMONDS, SUIT_HEARTS};
    for (int rank = 1; rank <= 13; ++rank) {
        for (int s = 0; s < 4; ++s) {
            CardValues& v = t[MakeCard(rank, s)];
            v.suit = suitCodes[s];
            v.rank = static_cast<std::uint8_t>(rank);
            v.points = static_cast<std::uint8_t>(rank >= 10 ? 10 : rank);
        }
    }
    return t;
}
}  // namespace detail

inline constexpr std::array<CardValues, 256> kCardValues = detail::MakeCardValues();

class DeckTable {
  public:
    // One entry per card code, in this field order.
    struct Entry {
        std::uint8_t suit = 0;
        std::uint8_t rank = 0;
        std::uint8_t points = 0;
    };

    static constexpr int kEntries = 53;

    DeckTable();
    virtual ~DeckTable();
    DeckTable(const DeckTable&) = delete;
    DeckTable& operator=(const DeckTable&) = delete;

    std::uint8_t SuitOf(CardCode code) const { return kCardValues[code].suit; }
    std::uint8_t RankOf(CardCode code) const { return kCardValues[code].rank; }
    std::uint8_t PointsOf(CardCode code) const { return kCardValues[code].points; }

    const Entry& EntryOf(CardCode code) const { return entries_[code < kEntries ? code : 0]; }

    // Resource number of a card's face picture: blocks of thirteen by suit
    // (clubs 1..13, diamonds 14..26, hearts 27..39, spades 40..52), ace first.
    static int FaceResourceOf(CardCode code);

  private:
    std::array<Entry, kEntries> entries_;
};

}  // namespace gin
