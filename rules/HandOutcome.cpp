// Reading a scored hand and grouping a hand into its kept melds.
#include "rules/HandOutcome.h"

#include <algorithm>
#include <string>

namespace gin {

// The winner takes the difference of the two counts plus any bonuses. With player 0 knocking at 5
// against 3, player 1 wins 2 points plus kUndercutBonus.
HandWin WinOfHand(int unmatched0, int unmatched1, int knocker) {
    HandWin win;
    if (unmatched0 == unmatched1) {
        // Equal counts go to the defender, who scores only when both hands are gin.
        win.winner = 1 - knocker;
        win.points = unmatched0 == 0 ? kGinBonus : 0;
        return win;
    }
    win.winner = unmatched0 > unmatched1 ? 1 : 0;
    const int winnerCount = win.winner == 0 ? unmatched0 : unmatched1;
    const int loserCount = win.winner == 0 ? unmatched1 : unmatched0;
    if (win.winner != knocker) win.points += kUndercutBonus;
    win.points += loserCount - winnerCount;
    // This also reaches a defender who beats the knocker with no unmatched points, who then gets
    // both bonuses.
    if (winnerCount == 0) win.points += kGinBonus;
    return win;
}

// Both hands are evaluated afresh, which overwrites the shared meld list and leaves it describing
// player 1.
HandOutcome OutcomeOfScoredHand(GameState& game, int knocker, std::uint8_t result) {
    HandOutcome out;
    out.knocker = knocker;
    for (int p = 0; p < 2; ++p) {
        out.unmatched[p] = game.EvaluateHand(p, kNoSlot);
        out.scores[p] = game.players[p].score;
    }
    const HandWin win = WinOfHand(out.unmatched[0], out.unmatched[1], knocker);
    out.winner = win.winner;
    out.points = win.points;
    out.gin = out.unmatched[knocker] == 0;
    // Equal counts are an undercut as well, even when the hand scores nothing.
    out.undercut = win.winner != knocker;
    // Any other result leaves the match fields at their defaults of -1 and 0.
    if (result == 0 || result == 1) {
        out.matchWinner = result;
        for (int p = 0; p < 2; ++p) out.handBonus[p] = kHandBonus * game.players[p].handsWon;
        out.matchBonus = kMatchBonus;
    }
    return out;
}

HandGrouping GroupHand(GameState& game, int player) {
    HandGrouping g;
    const HandSlot* slots = game.players[player].slots;
    // This is the count of the engine's resolvers; the search below neither uses it nor checks its
    // grouping against it.
    g.points = game.EvaluateHand(player, kNoSlot);
    // Every meld a found meld holds (whole sets, sets of three out of four,
    // every stretch of three or more of a run), searched for the disjoint
    // choice that leaves the fewest unmatched points.
    for (MeldRecord& m : game.meldList.melds) m.kind = MELD_NONE;
    // FindMelds fills records from the front and leaves the rest untouched, so without the
    // clearing above, melds of an earlier search would be read as this hand's. Searching again
    // also brings back melds that EvaluateHand switched off.
    game.FindMelds(player);
    struct Candidate {
        std::uint16_t mask;
        int points;
    };
    std::vector<Candidate> cand;
    auto pointsOf = [&](std::uint16_t mask) {
        int sum = 0;
        for (int i = 0; i < kHandCards; ++i)
            if ((mask & (1u << i)) && slots[i].present == FLAG_YES) sum += kCardValues[slots[i].card].points;
        return sum;
    };
    for (const MeldRecord& m : game.meldList.melds) {
        if (m.kind == MELD_NONE || m.count == 0) continue;
        if (m.kind == MELD_SET) {
            std::uint16_t whole = 0;
            for (int k = 0; k < m.count; ++k) whole |= static_cast<std::uint16_t>(1u << m.slots[k]);
            cand.push_back({whole, pointsOf(whole)});
            // A set of four can lend one card to a run and still stand, so each set of three is
            // offered too.
            if (m.count == 4)
                for (int k = 0; k < 4; ++k) {
                    const auto sub = static_cast<std::uint16_t>(whole & ~(1u << m.slots[k]));
                    cand.push_back({sub, pointsOf(sub)});
                }
        } else {
            // Each stretch grows from start a to end b; a run of five gives 3 + 2 + 1 = 6
            // candidates.
            for (int a = 0; a < m.count; ++a) {
                std::uint16_t mask = 0;
                for (int b = a; b < m.count; ++b) {
                    mask |= static_cast<std::uint16_t>(1u << m.slots[b]);
                    if (b - a >= 2) cand.push_back({mask, pointsOf(mask)});
                }
            }
        }
    }
    std::vector<int> best;
    // Below zero, so that the empty choice is recorded first.
    int bestPoints = -1;
    std::vector<int> chosen;
    // Depth-first over the candidates in order; at most a few dozen of them.
    auto search = [&](auto&& self, std::size_t next, std::uint16_t used, int points) -> void {
        // Only a strict gain replaces the choice, so ties keep the one found first.
        if (points > bestPoints) {
            bestPoints = points;
            best = chosen;
        }
        for (std::size_t i = next; i < cand.size(); ++i) {
            if (cand[i].mask & used) continue;
            chosen.push_back(static_cast<int>(i));
            // Going on from i + 1 tries each combination once, not once per order.
            self(self, i + 1, static_cast<std::uint16_t>(used | cand[i].mask), points + cand[i].points);
            chosen.pop_back();
        }
    };
    search(search, 0, 0, 0);
    std::uint16_t used = 0;
    for (int i : best) {
        std::vector<int> meld;
        for (int s = 0; s < kHandCards; ++s)
            if (cand[i].mask & (1u << s)) meld.push_back(s);
        // Low cards first, so that a run reads in its order.
        std::sort(meld.begin(), meld.end(), [&](int a, int b) {
            return kCardValues[slots[a].card].rank < kCardValues[slots[b].card].rank ||
                   (kCardValues[slots[a].card].rank == kCardValues[slots[b].card].rank &&
                    kCardValues[slots[a].card].suit < kCardValues[slots[b].card].suit);
        });
        g.melds.push_back(std::move(meld));
        used |= cand[i].mask;
    }
    // Every candidate holds at least three cards, so a[0] exists and is the meld's lowest card.
    std::sort(g.melds.begin(), g.melds.end(), [&](const std::vector<int>& a, const std::vector<int>& b) {
        return kCardValues[slots[a[0]].card].rank < kCardValues[slots[b[0]].card].rank;
    });
    for (int s = 0; s < kHandCards; ++s)
        if (slots[s].present == FLAG_YES && !(used & (1u << s))) g.unmatched.push_back(s);
    std::sort(g.unmatched.begin(), g.unmatched.end(), [&](int a, int b) {
        return kCardValues[slots[a].card].rank < kCardValues[slots[b].card].rank;
    });
    return g;
}

}  // namespace gin
