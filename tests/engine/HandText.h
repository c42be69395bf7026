// Test helpers: hands written in card notation.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "cards/CardText.h"
#include "cards/GameState.h"

namespace gin::test {

inline std::vector<CardCode> Cards(const std::string& text) {
    std::vector<CardCode> out;
    std::istringstream in(text);
    std::string word;
    while (in >> word) out.push_back(ParseCard(word));
    return out;
}

// Puts the cards into slots 0.. of the player, present and lowered; the other
// slots up to 10 become empty.
inline void SetHand(GameState& g, int player, const std::string& text) {
    const std::vector<CardCode> cards = Cards(text);
    for (int i = 0; i < kHandSlots; ++i) {
        HandSlot& s = g.players[player].slots[i];
        const bool filled = i < static_cast<int>(cards.size());
        s.present = filled ? FLAG_YES : FLAG_NO;
        s.card = filled ? cards[i] : kNoCard;
        s.raised = FLAG_NO;
    }
}

inline std::string HandText(const GameState& g, int player) {
    std::string out;
    for (int i = 0; i < kHandSlots; ++i) {
        const HandSlot& s = g.players[player].slots[i];
        if (s.present != FLAG_YES) continue;
        if (!out.empty()) out += ' ';
        out += CardName(s.card);
    }
    return out;
}

}  // namespace gin::test
