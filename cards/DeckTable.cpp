/*
 * Fills each table object's entries from the compile-time card values; picture numbers come
 * straight from those constants, without an object.
 */
#include "cards/DeckTable.h"

#include <utility>

namespace gin {

DeckTable::DeckTable() {
    // Code 0 is copied too: its all-zero row is what EntryOf returns for codes above 52.
    for (int code = 0; code < kEntries; ++code) {
        entries_[code].suit = kCardValues[code].suit;
        entries_[code].rank = kCardValues[code].rank;
        entries_[code].points = kCardValues[code].points;
    }
}

DeckTable::~DeckTable() = default;

int DeckTable::FaceResourceOf(CardCode code) {
    if (code < 1 || code > 52) return 0;
    int block = 0;
    switch (kCardValues[code].suit) {
        case SUIT_CLUBS:
            block = 0;
            break;
        case SUIT_DIAMONDS:
            block = 1;
            break;
        case SUIT_HEARTS:
            block = 2;
            break;
        default:
            block = 3;
            break;
    }
    // Ranks start at 1, so 0 stays free for non-cards; the ten of diamonds gives 13 * 1 + 10 = 23.
    return 13 * block + kCardValues[code].rank;
}

}  // namespace gin
