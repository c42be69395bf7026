// Cost of one hand evaluation and of scoring a hand, over fixed seeded sets
// of hands, against an exhaustive minimum-unmatched-points search.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

#include "cards/GameState.h"
#include "rules/HandCount.h"
#include "rules/Melds.h"

namespace {

using namespace gin;

using Hand = std::vector<CardCode>;

// The fixed seed gives every run of the program the same hands, so figures from two runs can be
// compared. The deck is shuffled again from its last order, and its first ten cards form the hand,
// so no hand holds a card twice.
std::vector<Hand> RandomHands(int count) {
    std::mt19937 rng(2024);
    std::vector<Hand> hands;
    Hand deck;
    for (CardCode c = 1; c <= 52; ++c) deck.push_back(c);
    for (int i = 0; i < count; ++i) {
        std::shuffle(deck.begin(), deck.end(), rng);
        hands.emplace_back(deck.begin(), deck.begin() + 10);
    }
    return hands;
}

// Hands holding a run of three to six cards and a set that shares one of the
// run's cards, filled up with random other cards.
std::vector<Hand> OverlapHands(int count) {
    // A seed of its own keeps these hands independent of how many random ones are drawn.
    std::mt19937 rng(99);
    std::vector<Hand> hands;
    while (static_cast<int>(hands.size()) < count) {
        const int suit = static_cast<int>(rng() % 4);
        const int length = 3 + static_cast<int>(rng() % 4);
        // The lowest rank is bounded so that the run ends at 13 at the latest: length 6 allows 1
        // to 8, and 8 + 5 = 13.
        const int low = 1 + static_cast<int>(rng() % (14 - length));
        const int shared = low + static_cast<int>(rng() % length);
        bool used[53] = {};
        Hand h;
        // Cards already in the hand are dropped silently. The shared card is named by both the run
        // and the set but goes in once, and a random filler that repeats a card leaves the size
        // unchanged, so the filling loop tries again.
        auto add = [&](CardCode c) {
            if (!used[c]) {
                used[c] = true;
                h.push_back(c);
            }
        };
        for (int r = low; r < low + length; ++r) add(MakeCard(r, suit));
        // The run has put in length cards, one of them the shared one. Stopping at length + 2 adds
        // two more of its rank, which makes a set of three. With length 4 the hand then holds 6
        // cards and needs 4 fillers.
        for (int s = 0; s < 4 && h.size() < static_cast<std::size_t>(length + 2); ++s)
            add(MakeCard(shared, s));
        while (h.size() < 10) add(static_cast<CardCode>(1 + rng() % 52));
        // Without this the run and the set would always sit in the leading slots.
        std::shuffle(h.begin(), h.end(), rng);
        hands.push_back(h);
    }
    return hands;
}

// Slots from the tenth index on are marked empty. RunOver relies on this, because its timed loop
// rewrites only the card bytes and never the presence flags.
void Load(GameState& g, int player, const Hand& h) {
    for (int i = 0; i < kHandSlots; ++i) {
        HandSlot& s = g.players[player].slots[i];
        s.present = i < 10 ? FLAG_YES : FLAG_NO;
        s.card = i < 10 ? h[i] : kNoCard;
    }
}

// One state evaluates every hand in turn: each iteration writes the ten card
// bytes of the next hand into its slots (a few nanoseconds) and evaluates.
template <typename Eval>
void RunOver(benchmark::State& state, const std::vector<Hand>& hands, Eval eval) {
    // Needs at least two hands, since both players are loaded before the loop. The hands then go
    // to players 0 and 1 in turn, so the other player still holds the hand before: at k = 2 player
    // 0 gets hand 2 while player 1 keeps hand 1.
    DeckTable table;
    GameState g(GameFlavor::Bot, table);
    Load(g, 0, hands[0]);
    Load(g, 1, hands[1]);
    // One contiguous copy, ten cards a hand, spares the timed loop a separate heap block for each
    // hand.
    std::vector<CardCode> flat;
    for (const Hand& h : hands) flat.insert(flat.end(), h.begin(), h.end());
    std::size_t k = 0;
    // Summing the results and handing the sum to DoNotOptimize keeps the compiler from dropping
    // the evaluations. Wrapping is harmless, as the sum is not read otherwise.
    unsigned sink = 0;
    for (auto _ : state) {
        const CardCode* h = &flat[k * 10];
        const int p = static_cast<int>(k & 1);
        for (int i = 0; i < 10; ++i) g.players[p].slots[i].card = h[i];
        sink += eval(g, p);
        if (++k == hands.size()) k = 0;
    }
    benchmark::DoNotOptimize(sink);
    state.SetItemsProcessed(state.iterations());
}

// Built on the first call, which happens while RunOver's arguments are evaluated and so outside
// the timed loop.
const std::vector<Hand>& Random() {
    static const std::vector<Hand> h = RandomHands(4096);
    return h;
}
const std::vector<Hand>& Overlap() {
    static const std::vector<Hand> h = OverlapHands(4096);
    return h;
}

unsigned EvaluateSlots(GameState& g, int p) {
    return g.EvaluateHand(p, kNoSlot);
}

// The least unmatched points over every arrangement of disjoint legal melds.
unsigned ExhaustiveMinimum(GameState& g, int p) {
    const HandValue hand = HandValueOf(g.players[p]);
    return BestArrangement(hand, FindMelds(hand));
}

// A conventional exhaustive search written without the engine: group the
// cards by rank and by suit, list every legal set and run (sub-melds
// included), then search all combinations of disjoint melds.
unsigned ClassicExhaustive(GameState& g, int p) {
    // Cards are known by slot index from here on: bit i of a meld's mask stands for slot i, and
    // two melds are disjoint when their masks share no bit.
    const HandSlot* slots = g.players[p].slots;
    int rank[10], suit[10], points[10];
    for (int i = 0; i < 10; ++i) {
        rank[i] = kCardValues[slots[i].card].rank;
        suit[i] = kCardValues[slots[i].card].suit;
        points[i] = kCardValues[slots[i].card].points;
    }
    // Ten cards in sequence in one suit give 8 + 7 + ... + 1 = 36 runs, which fits.
    std::uint16_t melds[64];
    int meldPoints[64];
    int n = 0;
    auto add = [&](std::uint16_t mask) {
        int pts = 0;
        for (int i = 0; i < 10; ++i)
            if (mask & (1u << i)) pts += points[i];
        melds[n] = mask;
        meldPoints[n++] = pts;
    };
    for (int r = 1; r <= 13; ++r) {
        int pos[4], c = 0;
        for (int i = 0; i < 10; ++i)
            if (rank[i] == r) pos[c++] = i;
        if (c < 3) continue;
        std::uint16_t all = 0;
        for (int k = 0; k < c; ++k) all |= static_cast<std::uint16_t>(1u << pos[k]);
        add(all);
        // A set of four is also listed as its four sets of three, so that the search can leave one
        // card free for a run.
        if (c == 4)
            for (int k = 0; k < 4; ++k) add(static_cast<std::uint16_t>(all & ~(1u << pos[k])));
    }
    for (int s : {SUIT_SPADES, SUIT_CLUBS, SUIT_DIAMONDS, SUIT_HEARTS}) {
        int at[15];
        for (int& a : at) a = -1;
        for (int i = 0; i < 10; ++i)
            if (suit[i] == s) at[rank[i]] = i;
        // A run needs three ranks, so 11 is the last start. Each start adds every length from
        // three up until a gap: ranks 3 to 7 give three runs from 3, two from 4 and one from 5.
        for (int lo = 1; lo <= 11; ++lo) {
            std::uint16_t mask = 0;
            for (int hi = lo; hi <= 13 && at[hi] >= 0; ++hi) {
                mask |= static_cast<std::uint16_t>(1u << at[hi]);
                if (hi - lo >= 2) add(mask);
            }
        }
    }
    int total = 0;
    for (int v : points) total += v;
    int best = 0;
    // Tries later melds only, so each combination is visited once. The best is updated on entry,
    // so partial combinations count and a hand without melds keeps 0. If a run worth 15 and a set
    // worth 18 share a card, the best is 18, not 33.
    auto search = [&](auto& self, int from, std::uint16_t used, int matched) -> void {
        if (matched > best) best = matched;
        for (int m = from; m < n; ++m)
            if (!(melds[m] & used))
                self(self, m + 1, static_cast<std::uint16_t>(used | melds[m]), matched + meldPoints[m]);
    };
    search(search, 0, 0, 0);
    return static_cast<unsigned>(total - best);
}

void BM_EvaluateHand_Random(benchmark::State& s) {
    RunOver(s, Random(), EvaluateSlots);
}
void BM_EvaluateHand_Overlap(benchmark::State& s) {
    RunOver(s, Overlap(), EvaluateSlots);
}
void BM_ExhaustiveMinimum_Random(benchmark::State& s) {
    RunOver(s, Random(), ExhaustiveMinimum);
}
void BM_ExhaustiveMinimum_Overlap(benchmark::State& s) {
    RunOver(s, Overlap(), ExhaustiveMinimum);
}

void BM_ClassicExhaustive_Random(benchmark::State& s) {
    RunOver(s, Random(), ClassicExhaustive);
}
void BM_ClassicExhaustive_Overlap(benchmark::State& s) {
    RunOver(s, Overlap(), ClassicExhaustive);
}

// The expert's counter over the same hands given as masks, against
// EvaluateHand on hand slots (today's count, the baseline).
template <typename Count>
void RunOverMasks(benchmark::State& state, const std::vector<Hand>& hands, Count count) {
    // The masks are built before timing starts, so the conversion is not part of the figure.
    std::vector<HandMask> masks;
    for (const Hand& h : hands) {
        HandMask m = 0;
        for (CardCode c : h) m |= MaskOfCard(c);
        masks.push_back(m);
    }
    std::size_t k = 0;
    unsigned sink = 0;
    for (auto _ : state) {
        sink += count(masks[k]);
        if (++k == masks.size()) k = 0;
    }
    benchmark::DoNotOptimize(sink);
    state.SetItemsProcessed(state.iterations());
}
void BM_UnmatchedPoints_Random(benchmark::State& s) {
    RunOverMasks(s, Random(), UnmatchedPoints);
}
void BM_UnmatchedPoints_Overlap(benchmark::State& s) {
    RunOverMasks(s, Overlap(), UnmatchedPoints);
}
BENCHMARK(BM_UnmatchedPoints_Random);
BENCHMARK(BM_UnmatchedPoints_Overlap);

void BM_ScoreHand(benchmark::State& state) {
    RunOver(state, Random(), [](GameState& g, int p) {
        // Scores and histories are cleared in each iteration, so that every hand is scored from
        // the same start and the histories do not grow with the iteration count. The clearing is
        // included in the measured time.
        g.players[0].score = g.players[1].score = 0;
        g.players[0].history.clear();
        g.players[1].history.clear();
        return g.ScoreHand(p == 0 ? FLAG_YES : FLAG_NO, true);
    });
}

BENCHMARK(BM_EvaluateHand_Random);
BENCHMARK(BM_EvaluateHand_Overlap);
BENCHMARK(BM_ExhaustiveMinimum_Random);
BENCHMARK(BM_ExhaustiveMinimum_Overlap);
BENCHMARK(BM_ClassicExhaustive_Random);
BENCHMARK(BM_ClassicExhaustive_Overlap);
BENCHMARK(BM_ScoreHand);

}  // namespace
