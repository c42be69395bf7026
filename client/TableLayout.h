// Where things lie on gin's table, in logical pixels of the 600 x 460 table,
// as pure functions: the hand slots, the piles, the names, the Pass button,
// and what a point of the table hits. The game record holds no positions;
// drawing, the pointer and the keys all read them from here.
#pragma once

#include <cstdint>

#include "cards/GameState.h"

namespace gin {

struct Point {
    std::int32_t x = 0;
    std::int32_t y = 0;
};

struct Rect {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
    bool Contains(Point p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
};

inline constexpr std::int32_t kCardWidth = 71;
inline constexpr std::int32_t kCardHeight = 96;
inline constexpr std::int32_t kHandLeft = 152;
inline constexpr std::int32_t kCardSpacing = 25;  // between neighbouring hand slots
inline constexpr std::int32_t kLocalHandTop = 281;
inline constexpr std::int32_t kOpponentHandTop = 5;
inline constexpr std::int32_t kPileTop = 143;
inline constexpr std::int32_t kPileLeft[3] = {152, 265, 378};
inline constexpr Rect kPassButtonRect{500, 281, 540, 301};

// The card of a hand slot (player 0 below, player 1 at the top).
constexpr Rect SlotRect(int player, int slot) {
    const std::int32_t x = kHandLeft + kCardSpacing * slot;
    const std::int32_t y = player == 0 ? kLocalHandTop : kOpponentHandTop;
    return Rect{x, y, x + kCardWidth, y + kCardHeight};
}

// The card of a pile: PILE_KNOCK, PILE_STOCK or PILE_UPCARD.
constexpr Rect PileRect(int pile) {
    return Rect{kPileLeft[pile], kPileTop, kPileLeft[pile] + kCardWidth, kPileTop + kCardHeight};
}

// The top left of a player's name.
constexpr Point NameOrigin(int player) {
    return Point{5, player == 0 ? 256 : 126};
}

// What a point of the table hits: a card of player 0's hand, a pile, or nothing.
struct Hit {
    enum class Area : std::uint8_t { None, Hand, Pile };
    Area area = Area::None;
    std::uint8_t index = 0;  // the hand slot (0..10) or the pile
    bool operator==(const Hit&) const = default;
};

// The hand wins over the piles; among overlapping cards the one drawn on
// top (the higher slot). A pile is hit whether or not it holds a card; an
// empty hand slot is not.
Hit HitTest(const GameState& game, Point point);

}  // namespace gin
