// Reading a scored hand and grouping a hand into its kept melds.
#include "rules/HandOutcome.h"

#include <algorithm>
#include <string>

#include "rules/Melds.h"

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

HandOutcome OutcomeOfScoredHand(const GameState& game, int knocker, std::uint8_t result) {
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
    out.undercut = win.winner != knocker;
    if (result == 0 || result == 1) {
        out.matchWinner = result;
        for (int p = 0; p < 2; ++p) out.handBonus[p] = kHandBonus * game.players[p].handsWon;
        out.matchBonus = kMatchBonus;
    }
    return out;
}

HandGrouping GroupHand(const GameState& game, int player) {
    HandGrouping g;
    const HandSlot* slots = game.players[player].slots;
    const HandValue hand = HandValueOf(game.players[player]);
    const Evaluation count = Evaluate(hand);
    g.points = count.points;
    const std::uint16_t matched = MatchedSlots(count.kept);

    // The kept records may share a card where a run or a set of four can give
    // it up (the count matches it once): the melds shown are pieces of the
    // kept records (a set of three out of four, a stretch of three or more of
    // a run) that cover exactly the matched cards, each card once.
    std::vector<std::uint16_t> pieces;
    for (const MeldRecord& m : count.kept) {
        if (m.kind == MELD_SET) {
            std::uint16_t whole = 0;
            for (int k = 0; k < m.count; ++k) whole |= static_cast<std::uint16_t>(1u << m.slots[k]);
            pieces.push_back(whole);
            if (m.count == 4)
                for (int k = 0; k < 4; ++k)
                    pieces.push_back(static_cast<std::uint16_t>(whole & ~(1u << m.slots[k])));
        } else if (m.kind == MELD_RUN) {
            for (int a = 0; a < m.count; ++a) {
                std::uint16_t mask = 0;
                for (int b = a; b < m.count; ++b) {
                    mask |= static_cast<std::uint16_t>(1u << m.slots[b]);
                    if (b - a >= 2) pieces.push_back(mask);
                }
            }
        }
    }
    std::vector<std::uint16_t> chosen;
    // Depth-first: the lowest matched slot not yet covered goes into one of
    // the pieces that hold it.
    auto cover = [&](auto&& self, std::uint16_t used) -> bool {
        const std::uint16_t open = static_cast<std::uint16_t>(matched & ~used);
        if (open == 0) return true;
        const std::uint16_t low = static_cast<std::uint16_t>(open & -open);
        for (std::uint16_t piece : pieces) {
            if (!(piece & low) || (piece & used) || (piece & ~matched)) continue;
            chosen.push_back(piece);
            if (self(self, static_cast<std::uint16_t>(used | piece))) return true;
            chosen.pop_back();
        }
        return false;
    };
    if (!cover(cover, 0)) {
        // Not reached by the resolvers' arrangements; the records as they
        // are, each shared card in the first of them.
        chosen.clear();
        std::uint16_t used = 0;
        for (const MeldRecord& m : count.kept) {
            if (m.kind == MELD_NONE) continue;
            std::uint16_t mask = 0;
            for (int k = 0; k < m.count; ++k) mask |= static_cast<std::uint16_t>(1u << m.slots[k]);
            mask = static_cast<std::uint16_t>(mask & ~used);
            if (mask) chosen.push_back(mask);
            used |= mask;
        }
    }
    auto byRank = [&](int a, int b) {
        return kCardValues[slots[a].card].rank < kCardValues[slots[b].card].rank ||
               (kCardValues[slots[a].card].rank == kCardValues[slots[b].card].rank &&
                kCardValues[slots[a].card].suit < kCardValues[slots[b].card].suit);
    };
    for (std::uint16_t piece : chosen) {
        std::vector<int> meld;
        for (int s = 0; s < kHandCards; ++s)
            if (piece & (1u << s)) meld.push_back(s);
        // Low cards first, so that a run reads in its order.
        std::sort(meld.begin(), meld.end(), byRank);
        g.melds.push_back(std::move(meld));
    }
    std::sort(g.melds.begin(), g.melds.end(), [&](const std::vector<int>& a, const std::vector<int>& b) {
        return kCardValues[slots[a[0]].card].rank < kCardValues[slots[b[0]].card].rank;
    });
    for (int s = 0; s < kHandCards; ++s)
        if (slots[s].present == FLAG_YES && !(matched & (1u << s))) g.unmatched.push_back(s);
    std::sort(g.unmatched.begin(), g.unmatched.end(), [&](int a, int b) {
        return kCardValues[slots[a].card].rank < kCardValues[slots[b].card].rank;
    });
    return g;
}

}  // namespace gin
