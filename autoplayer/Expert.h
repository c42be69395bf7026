// The expert computer opponent: a determinized Monte Carlo search. For each
// decision it deals the cards it cannot see many times over, consistent with
// everything seen (what the opponent took from the discard pile makes cards
// that meld with it likelier in the opponent's hand; what it threw or passed
// makes them less likely), plays every candidate move out to the end of the
// hand with a fast greedy policy for both sides on the same deals, and takes
// the move with the best mean outcome in points, counting the end of the
// match. It decides from a PlayerView alone.
#pragma once

#include <atomic>
#include <cstdint>

#include "autoplayer/PlayerView.h"
#include "match/Move.h"

namespace gin {

// The stock and the discard pile in the search's play-outs, as card bits
// (rules/HandCount.h): the stock from `top` to `end`, the pile bottom first.
struct RolloutPiles {
    static constexpr int kStockCapacity = 128;
    std::uint8_t stock[kStockCapacity];
    int top, end;
    std::uint8_t pile[64];
    int pileSize;
    // The top card of the stock, after the refill GameState::TakeFromStock
    // makes (RefillCount); -1 from an empty stock.
    int Draw();
};

// How much searching a decision may do. The defaults keep a decision well
// under the time a player notices on one core.
struct ExpertBudget {
    std::uint32_t maxDeals = 600;  // determinizations per decision
    std::uint32_t minDeals = 8;    // determinizations a decision always makes
    // The search's work per decision over all candidates, in counts of a hand
    // (a count through the engine's resolvers weighs as much as it costs):
    // what it really costs, the same on every machine and for every run.
    std::uint64_t maxWork = 9000000;
    std::uint32_t turnsPerRollout = 120;  // a rollout still running after this many turns counts as a draw
    // After this many draws in a hand the expert plays the greedy choice:
    // two careful players could otherwise pass cards back and forth for ever.
    std::uint32_t longHandDraws = 80;
};

struct ExpertStats {
    std::uint64_t rollouts = 0;
    std::uint64_t turns = 0;
    std::uint64_t work = 0;          // in the units of ExpertBudget::maxWork
    std::uint64_t engineCounts = 0;  // counts of hands through the engine's resolvers
    std::uint32_t deals = 0;
    std::uint32_t candidates = 0;

    void Add(const ExpertStats& o) {
        rollouts += o.rollouts;
        turns += o.turns;
        work += o.work;
        engineCounts += o.engineCounts;
        deals += o.deals;
        candidates += o.candidates;
    }
};

// Decides the move for the view's phase: PhaseUpcardFirst and
// PhaseUpcardSecond take the upcard or pass, PhaseDraw takes the upcard or
// draws from the stock, PhaseStockOnly draws, PhaseDiscard discards or
// knocks (the slot of the view's hand; kNoSlot for no card). The same view
// and seed always give the same move. A search whose `stop` is set ends at
// its next deal, with a move that is no decision: drop it.
Move DecideExpert(const PlayerView& view, std::uint64_t seed, const ExpertBudget& budget = {},
                  ExpertStats* stats = nullptr, const std::atomic<bool>* stop = nullptr);

}  // namespace gin
