/*
 * Resolves a table point by trying the hand from its highest slot down, then the piles: at (180,
 * 300) slot 1, if present, beats slot 0.
 */
#include "client/TableLayout.h"

namespace gin {

Hit HitTest(const GameState& game, Point point) {
    for (int i = kHandSlots - 1; i >= 0; --i) {
        if (game.players[0].slots[i].present == FLAG_NO) continue;
        if (SlotRect(0, i).Contains(point)) return Hit{Hit::Area::Hand, static_cast<std::uint8_t>(i)};
    }
    for (int p = 0; p < 3; ++p)
        if (PileRect(p).Contains(point)) return Hit{Hit::Area::Pile, static_cast<std::uint8_t>(p)};
    return Hit{};
}

}  // namespace gin
