// The hand sorting commands: the cards of the own hand are put in another
// order among the slots that hold them. Nothing is sent; the order reaches the
// opponent with the snapshot of the next discard, as a rearrangement by hand
// does.
#include <algorithm>
#include <array>
#include <vector>

#include "client/TableInput.h"
#include "rules/HandOutcome.h"
#include "rules/Melds.h"

namespace gin {

namespace {

// Suits alternate in colour: spades, hearts, clubs, diamonds.
int SuitOrder(CardCode code) {
    static constexpr int kOrder[4] = {0, 2, 3, 1};  // by suit position spades, clubs, diamonds, hearts
    return kOrder[SuitPositionOf(code)];
}

int RankOf(CardCode code) {
    return kCardValues[code].rank;
}

bool BySuitAndRank(CardCode a, CardCode b) {
    return SuitOrder(a) != SuitOrder(b) ? SuitOrder(a) < SuitOrder(b) : RankOf(a) < RankOf(b);
}

bool ByRankAndSuit(CardCode a, CardCode b) {
    return RankOf(a) != RankOf(b) ? RankOf(a) < RankOf(b) : SuitOrder(a) < SuitOrder(b);
}

}  // namespace

bool TableInput::SortAllowed() const {
    const std::uint8_t phase = game_.GetPhase();
    return phase != PhaseIdle && phase != PhaseMoving && !flow_.Busy() &&
           (!hooks_.sortAllowed || hooks_.sortAllowed());
}

void TableInput::SortHand(bool byMelds) {
    if (!SortAllowed()) return;
    EndDrag(false);
    HandSlot* slots = game_.players[0].slots;
    std::vector<int> held;
    for (int s = 0; s < kHandSlots; ++s)
        if (slots[s].present == FLAG_YES) held.push_back(s);
    if (held.empty()) return;
    // The selection and the focus mark stay with their cards.
    std::vector<CardCode> raised;
    for (int s : held)
        if (slots[s].raised == FLAG_YES) raised.push_back(slots[s].card);
    const CardCode focused =
        focusSlot_ >= 0 && focusSlot_ < kHandSlots && slots[focusSlot_].present == FLAG_YES
            ? slots[focusSlot_].card
            : kNoCard;

    std::vector<CardCode> order;
    if (byMelds) {
        // With eleven cards the melds are those of the ten that count best:
        // the engine's count with each card left out in turn (the drawn card
        // first), the one left out joining the other unmatched cards.
        int out = kNoSlot;
        if (slots[kHandCards].present == FLAG_YES) {
            int best = 256;
            for (int e : {kHandCards, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9}) {
                if (slots[e].present != FLAG_YES) continue;
                const HandValue value =
                    HandValueOf(game_.players[0], e == kHandCards ? kNoSlot : static_cast<std::uint8_t>(e));
                const int points = Evaluate(value).points;
                if (points < best) {
                    best = points;
                    out = e;
                }
            }
            if (out != kHandCards) std::swap(slots[out].card, slots[kHandCards].card);
        }
        const HandGrouping grouping = GroupHand(game_, 0);
        for (const std::vector<int>& meld : grouping.melds)
            for (int s : meld) order.push_back(slots[s].card);
        std::vector<CardCode> rest;
        for (int s : grouping.unmatched) rest.push_back(slots[s].card);
        if (out != kNoSlot) rest.push_back(slots[kHandCards].card);
        std::sort(rest.begin(), rest.end(), BySuitAndRank);
        order.insert(order.end(), rest.begin(), rest.end());
    } else {
        for (int s : held) order.push_back(slots[s].card);
        std::sort(order.begin(), order.end(), ByRankAndSuit);
    }
    if (order.size() != held.size()) return;  // not reached: every held card is placed once

    for (std::size_t i = 0; i < held.size(); ++i) {
        HandSlot& slot = slots[held[i]];
        slot.card = order[i];
        const bool up = std::find(raised.begin(), raised.end(), order[i]) != raised.end();
        if ((slot.raised == FLAG_YES) != up) game_.ToggleRaised(0, held[i]);
        if (order[i] == focused) focusSlot_ = held[i];
    }
    hooks_.redraw();
}

}  // namespace gin
