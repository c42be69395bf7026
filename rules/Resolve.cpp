// Settling cards that stand in a set and a run at once. Each resolver tries a
// small fixed number of arrangements, chosen by the lengths of the melds and
// the positions of the shared cards, and returns the least unmatched points
// among them. This is deliberately not a general search: both sides of a
// match must reach the same count as every other copy of this engine.
//
// Each resolver works on its own copy of the found list and returns the
// arrangement it chose with its count; nothing is written anywhere else.
#include <algorithm>
#include <cstring>
#include <utility>

#include "rules/Melds.h"

namespace gin {

namespace {

constexpr int kNoPosition = -1;

// First position of the run whose slot is one of the set's slots.
int SharedPosition(const MeldRecord& run, const MeldRecord& set) {
    // A set has one rank and a run holds each rank once, so the first shared slot found is the
    // only one.
    for (int i = 0; i < run.count && i < 10; ++i)
        for (int k = 0; k < set.count && k < 10; ++k)
            if (run.slots[i] == set.slots[k]) return i;
    return kNoPosition;
}

// The run keeps only its positions a..b.
void KeepPositions(MeldRecord& run, int a, int b) {
    // The kept part goes through a buffer because source and target can overlap: keeping 2..5 of
    // six moves four slots down by two.
    std::uint8_t kept[10];
    const int n = b - a + 1;
    std::memcpy(kept, run.slots + a, static_cast<std::size_t>(n));
    std::memcpy(run.slots, kept, static_cast<std::size_t>(n));
    run.count = static_cast<std::uint8_t>(n);
}

// The run gives up its card at position p to a set.
void TrimRule(MeldRecord& run, int p) {
    // In a run of four or more, a shared card at either end needs no trimming: the rest is still a
    // run, and SumUnmatched counts a slot in two melds once. An inner card splits the run; in a
    // run of five, position 1 leaves 2..4 and loses position 0, while position 2 leaves only two
    // pairs.
    switch (run.count) {
        case 3:
            run.kind = MELD_NONE;
            return;
        case 4:
            if (p == 1 || p == 2) run.kind = MELD_NONE;
            return;
        case 5:
            if (p == 1)
                KeepPositions(run, 2, 4);
            else if (p == 2)
                run.kind = MELD_NONE;
            else if (p == 3)
                KeepPositions(run, 0, 2);
            return;
        case 6:
            if (p == 1)
                KeepPositions(run, 2, 5);
            else if (p == 2)
                KeepPositions(run, 3, 5);
            else if (p == 3)
                KeepPositions(run, 0, 2);
            else if (p == 4)
                KeepPositions(run, 0, 3);
            return;
        default:
            return;  // seven or more cards keep the run whole
    }
}

// The run gives up its cards at two positions to two sets.
void TrimRuleTwo(MeldRecord& run, int p, int q) {
    if (p > q) std::swap(p, q);
    struct Entry {
        int length, p, q, a, b;
    };
    // Each row holds the run's length, the two shared positions in ascending order and the stretch
    // that stays: {6, 1, 5, 2, 4} keeps 2..4 and loses position 0.
    static constexpr Entry kTable[] = {
        {5, 0, 1, 2, 4}, {5, 0, 4, 1, 3}, {5, 3, 4, 0, 2}, {6, 0, 1, 2, 5}, {6, 0, 2, 3, 5}, {6, 1, 2, 3, 5},
        {6, 0, 4, 1, 3}, {6, 0, 5, 1, 4}, {6, 1, 5, 2, 4}, {6, 3, 4, 0, 2}, {6, 3, 5, 0, 2}, {6, 4, 5, 0, 3},
    };
    for (const Entry& e : kTable) {
        if (e.length == run.count && e.p == p && e.q == q) {
            KeepPositions(run, e.a, e.b);
            return;
        }
    }
    // Pairs without a row leave no three cards together, as 2 and 3 in a run of six. With distinct
    // cards a run of seven cannot occur here: two sets of three sharing two cards with it would
    // need eleven.
    run.kind = MELD_NONE;
}

std::uint8_t MeldPoints(const HandValue& h, const MeldRecord& meld) {
    unsigned sum = 0;
    for (int k = 0; k < meld.count && k < 10; ++k) sum += kCardValues[h.card[meld.slots[k]]].points;
    return static_cast<std::uint8_t>(sum);
}

std::uint8_t Kept(const HandValue& h, const MeldList& ml, MeldRecord* kept) {
    if (kept) std::copy(std::begin(ml.melds), std::end(ml.melds), kept);
    return SumUnmatched(h, ml.melds);
}

// The first of the arrangements with the fewest unmatched points; none of
// them when all count kNoResult or more.
std::uint8_t Least(const HandValue& h, std::initializer_list<const MeldList*> tried, MeldRecord* kept) {
    std::uint8_t best = kNoResult;
    const MeldList* chosen = nullptr;
    for (const MeldList* t : tried) {
        const std::uint8_t points = SumUnmatched(h, t->melds);
        if (points < best) best = points, chosen = t;
    }
    if (kept) {
        if (chosen)
            std::copy(std::begin(chosen->melds), std::end(chosen->melds), kept);
        else
            for (int k = 0; k < kMeldRecords; ++k) kept[k].kind = MELD_NONE;
    }
    return best;
}

}  // namespace

std::uint8_t ResolveRunAndSet(const HandValue& h, MeldList ml, MeldRecord* kept) {
    MeldRecord& run = ml.melds[ml.runIndex[0]];
    MeldRecord& set = ml.melds[ml.setIndex[0]];

    enum Action { kKeepBoth, kDropLighter, kShorten };
    Action action = kKeepBoth;
    int a = 0, b = 0;  // positions kept by a candidate shortening
    const int i = set.count == 4 ? kNoPosition : SharedPosition(run, set);
    if (i != kNoPosition) {
        switch (run.count) {
            case 3:
                action = kDropLighter;
                break;
            case 4:
                action = (i == 0 || i == 3) ? kKeepBoth : kDropLighter;
                break;
            case 5:
                if (i == 1)
                    action = kShorten, a = 2, b = 4;
                else if (i == 3)
                    action = kShorten, a = 0, b = 2;
                else if (i == 2)
                    action = kDropLighter;
                break;
            case 6:
                if (i == 1)
                    action = kShorten, a = 2, b = 5;
                else if (i == 4)
                    action = kShorten, a = 0, b = 3;
                else if (i == 2 || i == 3)
                    action = kDropLighter;
                break;
            case 7:
                if (i == 1)
                    action = kShorten, a = 2, b = 6;
                else if (i == 2)
                    action = kShorten, a = 3, b = 6;
                else if (i == 4)
                    action = kShorten, a = 0, b = 3;
                else if (i == 5)
                    action = kShorten, a = 0, b = 4;
                break;
            case 8:
                if (i == 1)
                    action = kShorten, a = 2, b = 7;
                else if (i == 2)
                    action = kShorten, a = 3, b = 7;
                else if (i == 5)
                    action = kShorten, a = 0, b = 4;
                else if (i == 6)
                    action = kShorten, a = 0, b = 5;
                break;
            default:
                break;
        }
    }

    const int runPoints = MeldPoints(h, run);
    const int setPoints = MeldPoints(h, set);
    if (action == kDropLighter) {
        if (runPoints < setPoints)
            run.kind = MELD_NONE;
        else
            set.kind = MELD_NONE;
    } else if (action == kShorten) {
        MeldRecord shorter = run;
        KeepPositions(shorter, a, b);
        if (setPoints + MeldPoints(h, shorter) >= runPoints)
            run = shorter;
        else
            set.kind = MELD_NONE;
    }
    return Kept(h, ml, kept);
}

std::uint8_t ResolveTwoRunsOneSet(const HandValue& h, MeldList ml, MeldRecord* kept) {
    const int r1 = ml.runIndex[0], r2 = ml.runIndex[1], s = ml.setIndex[0];
    const int i1 = SharedPosition(ml.melds[r1], ml.melds[s]);
    const int i2 = SharedPosition(ml.melds[r2], ml.melds[s]);
    if (i1 == kNoPosition && i2 == kNoPosition) return Kept(h, ml, kept);
    if (i2 == kNoPosition) return ResolveRunAndSet(h, ml, kept);
    if (i1 == kNoPosition) {
        std::swap(ml.runIndex[0], ml.runIndex[1]);
        return ResolveRunAndSet(h, ml, kept);
    }

    MeldList x1 = ml;
    x1.melds[s].kind = MELD_NONE;

    MeldList x2 = ml;
    TrimRule(x2.melds[r1], i1);
    TrimRule(x2.melds[r2], i2);

    if (ml.melds[s].count != 4) return Least(h, {&x1, &x2}, kept);
    MeldList x3 = ml;
    TrimRule(x3.melds[r1], i1);
    MeldList x4 = ml;
    TrimRule(x4.melds[r2], i2);
    return Least(h, {&x1, &x2, &x3, &x4}, kept);
}

std::uint8_t ResolveOneRunTwoSets(const HandValue& h, MeldList ml, MeldRecord* kept) {
    const int r = ml.runIndex[0], s1 = ml.setIndex[0], s2 = ml.setIndex[1];
    const int p1 = SharedPosition(ml.melds[r], ml.melds[s1]);
    const int p2 = SharedPosition(ml.melds[r], ml.melds[s2]);
    auto withSetsSwapped = [&] {
        MeldList swapped = ml;
        std::swap(swapped.setIndex[0], swapped.setIndex[1]);
        return ResolveRunAndSet(h, swapped, kept);
    };
    if (p1 == kNoPosition && p2 == kNoPosition) return Kept(h, ml, kept);
    if (p2 == kNoPosition) return ResolveRunAndSet(h, ml, kept);
    if (p1 == kNoPosition) return withSetsSwapped();

    const bool fourInS1 = ml.melds[s1].count == 4, fourInS2 = ml.melds[s2].count == 4;
    if (fourInS1 && fourInS2) return Kept(h, ml, kept);
    if (fourInS2) return ResolveRunAndSet(h, ml, kept);
    if (fourInS1) return withSetsSwapped();

    MeldList x1 = ml;
    x1.melds[s1].kind = MELD_NONE;
    x1.melds[s2].kind = MELD_NONE;

    MeldList x2 = ml;
    x2.melds[s1].kind = MELD_NONE;
    TrimRule(x2.melds[r], p2);

    MeldList x3 = ml;
    x3.melds[s2].kind = MELD_NONE;
    TrimRule(x3.melds[r], p1);

    MeldList x4 = ml;
    TrimRuleTwo(x4.melds[r], p1, p2);
    return Least(h, {&x1, &x2, &x3, &x4}, kept);
}

std::uint8_t ResolveTwoRunsTwoSets(const HandValue& h, MeldList ml, MeldRecord* kept) {
    MeldRecord tried[4][kMeldRecords];
    auto without = [&](int meld, std::uint8_t (*resolve)(const HandValue&, MeldList, MeldRecord*),
                       MeldRecord* arrangement) {
        MeldList trial = ml;
        trial.melds[meld].kind = MELD_NONE;
        return resolve(h, trial, kept ? arrangement : nullptr);
    };
    std::uint8_t x[4];
    x[0] = without(ml.setIndex[1], &ResolveTwoRunsOneSet, tried[0]);
    std::swap(ml.setIndex[0], ml.setIndex[1]);
    x[1] = without(ml.setIndex[1], &ResolveTwoRunsOneSet, tried[1]);
    // x[2] and x[3] are tried with the set index list swapped, as x[1] left it.
    x[2] = without(ml.runIndex[1], &ResolveOneRunTwoSets, tried[2]);
    std::swap(ml.runIndex[0], ml.runIndex[1]);
    x[3] = without(ml.runIndex[1], &ResolveOneRunTwoSets, tried[3]);
    std::uint8_t best = kNoResult;
    int chosen = -1;
    for (int i = 0; i < 4; ++i)
        if (x[i] < best) best = x[i], chosen = i;
    if (kept) {
        if (chosen >= 0)
            std::copy(std::begin(tried[chosen]), std::end(tried[chosen]), kept);
        else
            for (int k = 0; k < kMeldRecords; ++k) kept[k].kind = MELD_NONE;
    }
    return best;
}

}  // namespace gin
