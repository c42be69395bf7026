// Settling cards that stand in a set and a run at once. Each resolver tries a
// small fixed number of arrangements, chosen by the lengths of the melds and
// the positions of the shared cards, and returns the least unmatched points
// among them. This is deliberately not a general search: both sides of a
// match must reach the same count as every other copy of this engine.
#include <algorithm>
#include <cstring>
#include <utility>

#include "cards/GameState.h"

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

// Snapshot of the meld records, so that a trial can switch off or shorten melds and be undone.
// Restore can be called repeatedly and leaves the index lists and counts alone.
struct SavedMelds {
    explicit SavedMelds(MeldList& list) : list_(list) { std::memcpy(saved_, list.melds, sizeof saved_); }
    void Restore() { std::memcpy(list_.melds, saved_, sizeof saved_); }
    MeldList& list_;
    MeldRecord saved_[kMeldRecords];
};

std::uint8_t Least(std::initializer_list<std::uint8_t> values) {
    return std::min(values);
}

}  // namespace

// Settles only the run and set at the front of the index lists; callers swap those lists to choose
// the pair. Other melds still switched on count as matched, and the records are put back before
// returning.
std::uint8_t GameState::ResolveRunAndSet(int player) {
    SavedMelds saved(meldList);
    MeldRecord& run = meldList.melds[meldList.runIndex[0]];
    MeldRecord& set = meldList.melds[meldList.setIndex[0]];

    enum Action { kKeepBoth, kDropLighter, kShorten };
    Action action = kKeepBoth;
    int a = 0, b = 0;  // positions kept by a candidate shortening
    // A set of four stays a set without the shared card, so both melds can be kept whole.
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
            // Position 3 is absent because giving it up leaves three cards on each side, so both
            // melds stay.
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

    const int runPoints = MeldPoints(player, run);
    const int setPoints = MeldPoints(player, set);
    if (action == kDropLighter) {
        // On equal points the run stays and the set goes.
        if (runPoints < setPoints)
            run.kind = MELD_NONE;
        else
            set.kind = MELD_NONE;
    } else if (action == kShorten) {
        // Shortened as a copy, because the whole run is still needed if the set is dropped. For
        // ace to five with the two shared, 6 for the set and 12 for three to five beat the run's
        // 15, so only the ace is lost.
        MeldRecord shorter = run;
        KeepPositions(shorter, a, b);
        if (setPoints + MeldPoints(player, shorter) >= runPoints)
            run = shorter;
        else
            set.kind = MELD_NONE;
    }
    const std::uint8_t result = SumUnmatched(player);
    saved.Restore();
    return result;
}

std::uint8_t GameState::ResolveTwoRunsOneSet(int player) {
    MeldList& ml = meldList;
    const int r1 = ml.runIndex[0], r2 = ml.runIndex[1], s = ml.setIndex[0];
    const int i1 = SharedPosition(ml.melds[r1], ml.melds[s]);
    const int i2 = SharedPosition(ml.melds[r2], ml.melds[s]);
    if (i1 == kNoPosition && i2 == kNoPosition) return SumUnmatched(player);
    if (i2 == kNoPosition) return ResolveRunAndSet(player);
    if (i1 == kNoPosition) {
        // Bring the sharing run to the front for ResolveRunAndSet, then swap back, since
        // ResolveTwoRunsTwoSets goes on using these lists.
        std::swap(ml.runIndex[0], ml.runIndex[1]);
        const std::uint8_t result = ResolveRunAndSet(player);
        std::swap(ml.runIndex[0], ml.runIndex[1]);
        return result;
    }

    SavedMelds saved(ml);
    ml.melds[s].kind = MELD_NONE;
    const std::uint8_t x1 = SumUnmatched(player);
    saved.Restore();

    TrimRule(ml.melds[r1], i1);
    TrimRule(ml.melds[r2], i2);
    const std::uint8_t x2 = SumUnmatched(player);
    saved.Restore();

    std::uint8_t x3 = kNoResult, x4 = kNoResult;
    // A set of four can spare one card, so one run may keep its shared card while the other is
    // trimmed.
    if (ml.melds[s].count == 4) {
        TrimRule(ml.melds[r1], i1);
        x3 = SumUnmatched(player);
        saved.Restore();
        TrimRule(ml.melds[r2], i2);
        x4 = SumUnmatched(player);
        saved.Restore();
    }
    return Least({kNoResult, x1, x2, x3, x4});
}

std::uint8_t GameState::ResolveOneRunTwoSets(int player) {
    MeldList& ml = meldList;
    const int r = ml.runIndex[0], s1 = ml.setIndex[0], s2 = ml.setIndex[1];
    const int p1 = SharedPosition(ml.melds[r], ml.melds[s1]);
    const int p2 = SharedPosition(ml.melds[r], ml.melds[s2]);
    auto withSetsSwapped = [&] {
        std::swap(ml.setIndex[0], ml.setIndex[1]);
        const std::uint8_t result = ResolveRunAndSet(player);
        std::swap(ml.setIndex[0], ml.setIndex[1]);
        return result;
    };
    if (p1 == kNoPosition && p2 == kNoPosition) return SumUnmatched(player);
    if (p2 == kNoPosition) return ResolveRunAndSet(player);
    if (p1 == kNoPosition) return withSetsSwapped();

    const bool fourInS1 = ml.melds[s1].count == 4, fourInS2 = ml.melds[s2].count == 4;
    // A set of four can spare its card to the run, so only a set of three still has to be settled
    // against it.
    if (fourInS1 && fourInS2) return SumUnmatched(player);
    if (fourInS2) return ResolveRunAndSet(player);
    if (fourInS1) return withSetsSwapped();

    SavedMelds saved(ml);
    // The four trials keep the run alone, the run with the second set, the run with the first set,
    // and the run with both.
    ml.melds[s1].kind = MELD_NONE;
    ml.melds[s2].kind = MELD_NONE;
    const std::uint8_t x1 = SumUnmatched(player);
    saved.Restore();

    ml.melds[s1].kind = MELD_NONE;
    TrimRule(ml.melds[r], p2);
    const std::uint8_t x2 = SumUnmatched(player);
    saved.Restore();

    ml.melds[s2].kind = MELD_NONE;
    TrimRule(ml.melds[r], p1);
    const std::uint8_t x3 = SumUnmatched(player);
    saved.Restore();

    // With three threes, three sevens and a run from three to seven, positions 0 and 4 are shared;
    // the run keeps four to six and all nine cards are matched.
    TrimRuleTwo(ml.melds[r], p1, p2);
    const std::uint8_t x4 = SumUnmatched(player);
    saved.Restore();
    return Least({kNoResult, x1, x2, x3, x4});
}

std::uint8_t GameState::ResolveTwoRunsTwoSets(int player) {
    MeldList& ml = meldList;
    // Only the kind is switched off; the resolvers called here put back the records they change,
    // so restoring it is enough.
    auto without = [&](int meld, auto resolve) {
        const std::uint8_t kind = ml.melds[meld].kind;
        ml.melds[meld].kind = MELD_NONE;
        const std::uint8_t result = (this->*resolve)(player);
        ml.melds[meld].kind = kind;
        return result;
    };
    // Four separate melds would need twelve cards, so each trial leaves one out: the second set,
    // the first set, the second run, then the first run. The one left out must sit at index 1,
    // because the resolvers read index 0 of the shortened list.
    const std::uint8_t x1 = without(ml.setIndex[1], &GameState::ResolveTwoRunsOneSet);
    std::swap(ml.setIndex[0], ml.setIndex[1]);
    const std::uint8_t x2 = without(ml.setIndex[1], &GameState::ResolveTwoRunsOneSet);
    const std::uint8_t x3 = without(ml.runIndex[1], &GameState::ResolveOneRunTwoSets);
    std::swap(ml.runIndex[0], ml.runIndex[1]);
    const std::uint8_t x4 = without(ml.runIndex[1], &GameState::ResolveOneRunTwoSets);
    // The index lists stay swapped; nothing reads them after the evaluation.
    return Least({kNoResult, x1, x2, x3, x4});
}

}  // namespace gin
