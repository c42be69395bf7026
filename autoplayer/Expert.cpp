#include "autoplayer/Expert.h"

#include "rules/HandOutcome.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace gin {

namespace {

// SplitMix64: small, fast and good enough for shuffling.
struct Random {
    std::uint64_t state;
    std::uint64_t Next() {
        std::uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    std::uint32_t Below(std::uint32_t n) { return static_cast<std::uint32_t>((Next() >> 32) * n >> 32); }
    double Unit() { return static_cast<double>(Next() >> 11) * 0x1.0p-53; }
};

// A decision in cards: the card that goes with a discard or a knock.
struct Choice {
    enum Kind : std::uint8_t { TakeUpcard, DrawStock, Pass, Discard, Knock };
    Kind kind = DrawStock;
    CardCode card = kNoCard;
};

constexpr HandMask Bit(int b) {
    return HandMask{1} << b;
}

// The worth of ending the match, in points of a hand: reaching the target
// counts for more than the points that reach it.
constexpr int kMatchEndWorth = 50;
// One deal of the unseen cards, played out.
struct Sim : RolloutPiles {
    HandMask hand[2];  // 0 the deciding player, 1 the opponent
    std::uint8_t count[2];
};

enum class Stage : std::uint8_t { Draw, OfferFirst, OfferSecond, StockOnly };

struct Discard {
    int bit;
    int count;
};

// The work a search has done, in units of one count of a hand whose sets and
// runs share no card. A hand with a shared card goes through the engine's
// resolvers and costs ten to fifty times as much, more with more shared
// cards; such hands are common late in a hand, when the cards have come
// together, so counting turns alone would let a decision there cost several
// times what it should.
struct Meter {
    // By the number of shared cards (1, 2, 3, 4 or more), as measured.
    static constexpr std::uint64_t kEngineCount[4] = {11, 17, 30, 50};
    static constexpr std::uint64_t kTurn = 2;  // drawing, moving cards, the turn's own tests
    std::uint64_t work = 0;
    std::uint64_t engineCounts = 0;
    std::uint8_t Count(HandMask hand) { return Count(hand, PointsOfMask(hand)); }
    // The same with the hand's points known.
    std::uint8_t Count(HandMask hand, unsigned handPoints) {
        const MeldMasks m = FindMeldMasks(hand);
        const HandMask shared = m.sets & m.runs;
        if (shared == 0) {
            work += 1;
            return static_cast<std::uint8_t>(handPoints - PointsOfMask(m.sets | m.runs));
        }
        work += EngineWeight(shared);
        ++engineCounts;
        return UnmatchedPointsByEngine(hand);
    }
    // The weight of an engine count by its shared cards (not zero), counted
    // up to four by clearing the low bits: no call for a population count on
    // machines built without the instruction.
    static std::uint64_t EngineWeight(HandMask shared) {
        int more = 0;
        for (HandMask s = shared & (shared - 1); s && more < 3; s &= s - 1) ++more;
        return kEngineCount[more];
    }
};

// The fast policy's discard from eleven cards: the fewest unmatched points;
// among equals the card with more points, then the higher bit.
// The meter is copied in and out so that its counts stay in registers.
Discard BestDiscard(HandMask h, HandMask keep, Meter& meter) {
    Meter local = meter;
    const unsigned handPoints = PointsOfMask(h);
    Discard best{-1, 1000};
    int bestPoints = -1;
    for (HandMask m = h & ~keep; m; m &= m - 1) {
        const int b = std::countr_zero(m);
        const unsigned pts = PointsOfMask(Bit(b));
        const int c = local.Count(h & ~Bit(b), handPoints - pts);
        if (c < best.count || (c == best.count && static_cast<int>(pts) >= bestPoints)) {
            best = {b, c};
            bestPoints = static_cast<int>(pts);
        }
    }
    meter = local;
    return best;
}

// The deciding player's own discard in the play-outs of gin only, where
// only gin ends a hand: fewest unmatched points as in BestDiscard, but a
// card that stands beside another (of its rank, or one or two ranks away in
// its suit) costs kBreakPenalty points more to throw, so that the pairs and
// near runs that make gin are kept before low loose cards. A discard that
// makes gin comes first.
constexpr int kBreakPenalty = 8;
Discard GinDiscard(HandMask h, Meter& meter) {
    // The cards with a partner: the same rank in another suit (the lanes
    // turned round), or one or two ranks away in the suit (the bits beside a
    // lane's ranks 1..13 are never set, so nothing crosses into the next lane).
    const HandMask sameRank = std::rotl(h, 16) | std::rotl(h, 32) | std::rotl(h, 48);
    const HandMask near = (h << 1) | (h >> 1) | (h << 2) | (h >> 2);
    const HandMask partnered = h & (sameRank | near);
    Meter local = meter;
    const unsigned handPoints = PointsOfMask(h);
    Discard best{-1, 1000};
    int bestKey = 1 << 20;
    int bestPoints = -1;
    for (HandMask m = h; m; m &= m - 1) {
        const int b = std::countr_zero(m);
        const unsigned pts = PointsOfMask(Bit(b));
        const int c = local.Count(h & ~Bit(b), handPoints - pts);
        const int key = c == 0 ? -1 : c + ((partnered & Bit(b)) ? kBreakPenalty : 0);
        if (key < bestKey || (key == bestKey && static_cast<int>(pts) >= bestPoints)) {
            best = {b, c};
            bestKey = key;
            bestPoints = static_cast<int>(pts);
        }
    }
    meter = local;
    return best;
}

// Points of a knocked hand for the deciding player (negative: for the
// opponent), with the worth of ending the match.
int ScoreKnock(int knocker, int knockCount, int defenderCount, const PlayerView& v) {
    const HandWin win =
        knocker == 0 ? WinOfHand(knockCount, defenderCount, 0) : WinOfHand(defenderCount, knockCount, 1);
    int points = win.points;
    const std::int32_t before = win.winner == 0 ? v.ownScore : v.opponentScore;
    if (points > 0 && before + points >= v.playTo) points += kMatchEndWorth;
    return win.winner == 0 ? points : -points;
}

class Search {
  public:
    Search(const PlayerView& v, const ExpertBudget& b) : v_(v), budget_(b) {}

    // Ends the hand or hands the turn on. Returns true when the hand ended
    // (value_ holds its outcome).
    bool FinishTurn(Sim& s, int p, HandMask h11, Discard d) {
        if (d.count <= v_.maxKnock) {
            value_ = ScoreKnock(p, d.count, s.count[1 - p], v_);
            return true;
        }
        s.hand[p] = h11 & ~Bit(d.bit);
        s.count[p] = static_cast<std::uint8_t>(d.count);
        s.pile[s.pileSize++] = static_cast<std::uint8_t>(d.bit);
        return false;
    }

    // The fast policy's take test: the upcard is taken when the best hand
    // with it has strictly fewer unmatched points.
    bool TakeTest(const Sim& s, int p, Discard& d) {
        if (s.pileSize == 0) return false;
        const int up = s.pile[s.pileSize - 1];
        d = BestDiscard(s.hand[p] | Bit(up), Bit(up), meter_);
        return d.count < s.count[p];
    }

    bool TakeUpcard(Sim& s, int p, Discard d) {
        const int up = s.pile[--s.pileSize];
        return FinishTurn(s, p, s.hand[p] | Bit(up), d);
    }

    bool DrawAndDiscard(Sim& s, int p) {
        const int card = s.Draw();
        if (card < 0) {  // cannot happen with the refill; end the hand without a winner
            value_ = 0;
            return true;
        }
        const HandMask h = s.hand[p] | Bit(card);
        // In gin only the hands run long, and how each side throws decides
        // them: the opponent plays the standard level's way (its discard is
        // one of the ten cards it held, never the card it just drew), the
        // deciding player keeps what makes gin (GinDiscard). With a knock
        // allowed both keep the plain policy, whose strength was measured.
        const bool ginOnly = v_.maxKnock == 0;
        if (ginOnly && p == 0) return FinishTurn(s, p, h, GinDiscard(h, meter_));
        return FinishTurn(s, p, h, BestDiscard(h, ginOnly && p == 1 ? Bit(card) : 0, meter_));
    }

    // Plays the hand out with the fast policy for both players.
    int Rollout(Sim& s, int p, Stage stage) {
        for (std::uint32_t t = 0; t < budget_.turnsPerRollout; ++t) {
            ++turns_;
            meter_.work += Meter::kTurn;
            Discard d;
            bool ended;
            switch (stage) {
                case Stage::OfferFirst:
                case Stage::OfferSecond:
                    if (TakeTest(s, p, d)) {
                        ended = TakeUpcard(s, p, d);
                    } else {
                        p = 1 - p;
                        stage = stage == Stage::OfferFirst ? Stage::OfferSecond : Stage::StockOnly;
                        continue;
                    }
                    break;
                case Stage::StockOnly:
                    ended = DrawAndDiscard(s, p);
                    break;
                default:
                    ended = TakeTest(s, p, d) ? TakeUpcard(s, p, d) : DrawAndDiscard(s, p);
                    break;
            }
            if (ended) return value_;
            p = 1 - p;
            stage = Stage::Draw;
        }
        return 0;
    }

    std::uint64_t Turns() const { return turns_; }
    void CountTurn() {
        ++turns_;
        meter_.work += Meter::kTurn;
    }
    int Value() const { return value_; }
    Meter& Work() { return meter_; }

  private:
    const PlayerView& v_;
    const ExpertBudget& budget_;
    std::uint64_t turns_ = 0;
    Meter meter_;
    int value_ = 0;
};

// The opponent's unseen cards are drawn with weights: likelier when they
// meld with what it took from the discard pile, less likely when they meld
// with what it threw away or passed on.
void CardWeights(const PlayerView& v, HandMask unseen, double weight[64]) {
    const HandMask held = v.opponentHeld;
    const HandMask refused = (v.opponentDiscarded | v.opponentPassed) & ~held;
    for (HandMask m = unseen; m; m &= m - 1) {
        const int b = std::countr_zero(m);
        const int rank = RankOfBit(b), lane = LaneOfBit(b);
        double w = 1.0;
        for (int other = 0; other < 4; ++other) {
            if (other == lane) continue;
            const HandMask same = Bit(16 * other + rank);
            if (held & same) w *= 2.0;
            if (refused & same) w *= 0.6;
        }
        for (int delta : {-2, -1, 1, 2}) {
            const int r = rank + delta;
            if (r < 1 || r > 13) continue;
            const HandMask near = Bit(16 * lane + r);
            const bool close = delta == -1 || delta == 1;
            if (held & near) w *= close ? 2.0 : 1.4;
            if (refused & near) w *= close ? 0.65 : 0.85;
        }
        weight[b] = w;
    }
}

struct Candidate {
    Choice move;
    std::int64_t total = 0;
};

}  // namespace

int RolloutPiles::Draw() {
    const std::size_t moved =
        RefillCount(static_cast<std::size_t>(end - top), static_cast<std::size_t>(pileSize));
    if (end - top == static_cast<int>(kRefillWhenStockHolds)) {
        const int n = static_cast<int>(moved);
        std::memmove(stock, stock + top, kRefillWhenStockHolds);
        top = 0;
        end = static_cast<int>(kRefillWhenStockHolds);
        std::memcpy(stock + end, pile, static_cast<std::size_t>(n));
        end += n;
        std::memmove(pile, pile + n, static_cast<std::size_t>(pileSize - n));
        pileSize -= n;
    }
    if (top >= end) return -1;
    return stock[top++];
}

namespace {

// The greedy one-card choice of the standard level, on masks: the upcard
// only when it strictly lowers the count, the discard with the fewest
// unmatched points, a knock at the first chance.
Choice GreedyMove(const PlayerView& v, bool shake, std::uint64_t seed) {
    Meter meter;
    const bool haveUpcard = !v.discardPile.empty();
    switch (v.phase) {
        case PhaseUpcardFirst:
        case PhaseUpcardSecond:
        case PhaseDraw: {
            const Choice refuse{v.phase == PhaseDraw ? Choice::DrawStock : Choice::Pass};
            if (!haveUpcard) return refuse;
            const HandMask up = MaskOfCard(v.discardPile.back());
            const Discard d = BestDiscard(v.ownHand | up, up, meter);
            return d.count < UnmatchedPoints(v.ownHand) ? Choice{Choice::TakeUpcard} : refuse;
        }
        case PhaseStockOnly:
            return {Choice::DrawStock};
        default: {
            const HandMask keep = v.mustKeep ? MaskOfCard(v.mustKeep) : 0;
            Discard d = BestDiscard(v.ownHand, keep, meter);
            if (d.bit < 0) return {Choice::Discard, kNoCard};
            if (shake && d.count > v.maxKnock) {
                // The same cards can come round again and again (a refill keeps
                // the order of the discard pile): a seeded choice among the three
                // best discards breaks such a cycle.
                Discard best[3];
                int n = 0;
                HandMask rest = v.ownHand & ~keep;
                for (; n < 3; ++n) {
                    best[n] = BestDiscard(v.ownHand, ~rest, meter);
                    if (best[n].bit < 0) break;
                    rest &= ~Bit(best[n].bit);
                }
                if (n > 0) d = best[Random{seed}.Below(static_cast<std::uint32_t>(n))];
            }
            return {d.count <= v.maxKnock ? Choice::Knock : Choice::Discard, kCardOfBit[d.bit]};
        }
    }
}

}  // namespace

namespace {

Choice DecideInCards(const PlayerView& v, std::uint64_t seed, const ExpertBudget& budget, ExpertStats* stats,
                     const std::atomic<bool>* stop) {
    if (v.draws >= budget.longHandDraws) return GreedyMove(v, v.draws >= 2 * budget.longHandDraws, seed);
    Candidate cand[24];
    int n = 0;
    const HandMask own = v.ownHand;
    const HandMask keep = v.mustKeep ? MaskOfCard(v.mustKeep) : 0;
    const bool haveUpcard = !v.discardPile.empty();
    const int upBit = haveUpcard ? kBitOfCard[v.discardPile.back()] : -1;

    switch (v.phase) {
        case PhaseUpcardFirst:
        case PhaseUpcardSecond:
            if (!haveUpcard) return {Choice::Pass};
            cand[n++].move = {Choice::TakeUpcard};
            cand[n++].move = {Choice::Pass};
            break;
        case PhaseDraw:
            if (!haveUpcard) return {Choice::DrawStock};
            cand[n++].move = {Choice::TakeUpcard};
            cand[n++].move = {Choice::DrawStock};
            break;
        case PhaseDiscard: {
            // The discards worth a look: near the fewest unmatched points.
            struct Option {
                int bit, count, points;
            };
            Option opts[kHandSlots];
            int k = 0;
            for (HandMask m = own & ~keep; m; m &= m - 1) {
                const int b = std::countr_zero(m);
                opts[k++] = {b, UnmatchedPoints(own & ~Bit(b)), static_cast<int>(PointsOfMask(Bit(b)))};
            }
            if (k == 0) return {Choice::Discard, kNoCard};
            std::sort(opts, opts + k, [](const Option& a, const Option& b) {
                if (a.count != b.count) return a.count < b.count;
                if (a.points != b.points) return a.points > b.points;
                return a.bit > b.bit;
            });
            if (opts[0].count == 0) return {Choice::Knock, kCardOfBit[opts[0].bit]};  // gin
            // The stock never runs out (it is refilled from the discard pile), so
            // a hand between two careful players could go on for ever: once the
            // stock has been refilled, any knock is taken.
            if (v.stockRefills > 0 && opts[0].count <= v.maxKnock)
                return {Choice::Knock, kCardOfBit[opts[0].bit]};
            for (int i = 0; i < k && i < 7; ++i) {
                if (opts[i].count > opts[0].count + 12) break;
                const CardCode card = kCardOfBit[opts[i].bit];
                if (opts[i].count <= v.maxKnock && n < 24) cand[n++].move = {Choice::Knock, card};
                cand[n++].move = {Choice::Discard, card};
            }
            if (n == 1) return cand[0].move;
            break;
        }
        default:
            return {Choice::DrawStock};
    }

    // The unseen cards and how many of them the opponent holds.
    const HandMask unseen = v.Unseen();
    const int unseenCount = std::popcount(unseen);
    const int opponentUnknown =
        std::clamp(v.opponentCardCount - std::popcount(v.opponentHeld), 0, unseenCount);
    double weight[64] = {};
    CardWeights(v, unseen, weight);
    std::uint8_t unseenBits[64];
    int u = 0;
    for (HandMask m = unseen; m; m &= m - 1) unseenBits[u++] = static_cast<std::uint8_t>(std::countr_zero(m));

    Sim base{};
    base.hand[0] = own;
    base.count[0] = v.phase == PhaseDiscard ? 0 : static_cast<std::uint8_t>(UnmatchedPoints(own));
    for (CardCode c : v.discardPile) base.pile[base.pileSize++] = kBitOfCard[c];

    Random rng{seed ^ 0x6A09E667F3BCC909ULL};
    Search search(v, budget);
    std::uint32_t deals = 0;
    std::uint64_t rollouts = 0;
    Meter& meter = search.Work();
    while (deals < budget.maxDeals && (deals < budget.minDeals || meter.work < budget.maxWork) &&
           !(stop && stop->load(std::memory_order_relaxed))) {
        ++deals;
        meter.work += static_cast<std::uint64_t>(u);
        // The opponent's unknown cards, weighted, without replacement.
        Sim deal = base;
        std::uint8_t pool[64];
        double w[64];
        int poolSize = u;
        for (int i = 0; i < u; ++i) pool[i] = unseenBits[i], w[i] = weight[unseenBits[i]];
        HandMask opp = v.opponentHeld;
        for (int k = 0; k < opponentUnknown; ++k) {
            double sum = 0;
            for (int i = 0; i < poolSize; ++i) sum += w[i];
            double x = rng.Unit() * sum;
            int pick = poolSize - 1;
            for (int i = 0; i < poolSize; ++i) {
                x -= w[i];
                if (x < 0) {
                    pick = i;
                    break;
                }
            }
            opp |= Bit(pool[pick]);
            pool[pick] = pool[poolSize - 1];
            w[pick] = w[poolSize - 1];
            --poolSize;
        }
        // The rest of the unseen cards make the top of the stock, shuffled.
        for (int i = poolSize - 1; i > 0; --i)
            std::swap(pool[i], pool[rng.Below(static_cast<std::uint32_t>(i + 1))]);
        deal.top = 0;
        deal.end = 0;
        for (int i = 0; i < poolSize && deal.end < RolloutPiles::kStockCapacity; ++i)
            deal.stock[deal.end++] = pool[i];
        for (CardCode c : v.stockTail)
            if (deal.end < RolloutPiles::kStockCapacity) deal.stock[deal.end++] = kBitOfCard[c];
        deal.hand[1] = opp;
        deal.count[1] = static_cast<std::uint8_t>(std::popcount(opp) == 10 ? meter.Count(opp) : 100);

        for (int c = 0; c < n; ++c) {
            Sim s = deal;
            const Choice& mv = cand[c].move;
            int value = 0;
            ++rollouts;
            search.CountTurn();
            switch (mv.kind) {
                case Choice::Knock:
                    value = ScoreKnock(0, meter.Count(own & ~MaskOfCard(mv.card)), s.count[1], v);
                    break;
                case Choice::Discard: {
                    const int b = kBitOfCard[mv.card];
                    s.hand[0] = own & ~Bit(b);
                    s.count[0] = static_cast<std::uint8_t>(meter.Count(s.hand[0]));
                    s.pile[s.pileSize++] = static_cast<std::uint8_t>(b);
                    value = search.Rollout(s, 1, Stage::Draw);
                    break;
                }
                case Choice::TakeUpcard: {
                    const Discard d = BestDiscard(own | Bit(upBit), Bit(upBit), meter);
                    value = search.TakeUpcard(s, 0, d) ? search.Value() : search.Rollout(s, 1, Stage::Draw);
                    break;
                }
                case Choice::DrawStock:
                    value = search.DrawAndDiscard(s, 0) ? search.Value() : search.Rollout(s, 1, Stage::Draw);
                    break;
                case Choice::Pass:
                    value = search.Rollout(
                        s, 1, v.phase == PhaseUpcardFirst ? Stage::OfferSecond : Stage::StockOnly);
                    break;
            }
            cand[c].total += value;
        }
    }

    int best = 0;
    for (int c = 1; c < n; ++c)
        if (cand[c].total > cand[best].total) best = c;
    if (stats) {
        stats->rollouts += rollouts;
        stats->turns += search.Turns();
        stats->work += meter.work;
        stats->engineCounts += meter.engineCounts;
        stats->deals += deals;
        stats->candidates += static_cast<std::uint32_t>(n);
    }
    return cand[best].move;
}

}  // namespace

Move DecideExpert(const PlayerView& v, std::uint64_t seed, const ExpertBudget& budget, ExpertStats* stats,
                  const std::atomic<bool>* stop) {
    const Choice c = DecideInCards(v, seed, budget, stats, stop);
    switch (c.kind) {
        case Choice::TakeUpcard:
            return Move::TakeUpcard();
        case Choice::DrawStock:
            return Move::TakeStock();
        case Choice::Pass:
            return Move::Pass();
        case Choice::Discard:
        case Choice::Knock:
            break;
    }
    std::uint8_t slot = kNoSlot;
    for (std::uint8_t i = 0; i < kHandSlots; ++i)
        if (c.card != kNoCard && v.hand[i] == c.card) slot = i;
    return c.kind == Choice::Knock ? Move::Knock(slot) : Move::Discard(slot);
}

}  // namespace gin
