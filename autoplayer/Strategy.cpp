#include "autoplayer/Strategy.h"

#include "rules/Melds.h"

namespace gin {

namespace {
// Above any count of ten cards, so that the discard choice always finds a slot.
constexpr std::uint8_t kAboveAnyCount = 150;
}  // namespace

void Strategy::Decide(std::uint8_t pile, bool cardGoes, std::uint8_t slot) {
    state_.hitFound = FLAG_YES;
    state_.hitArea = kHitPile;
    state_.hitIndex = pile;
    state_.selectionFound = cardGoes ? FLAG_YES : FLAG_NO;
    if (cardGoes) state_.selectedSlot = slot;
}

void Strategy::TryEachSlot(CardCode card) {
    // Each of slots 0..9 in turn gives way to the card (EvaluateHand's exchange).
    const HandValue hand = HandValueOf(state_.players[0]);
    for (std::uint8_t i = 0; i < kHandCards; ++i) {
        HandValue trial = hand;
        trial.card[i] = card;
        state_.trialTable[i] = CountUnmatched(trial);
    }
}

void Strategy::UpcardTest() {
    const std::uint8_t base = state_.EvaluateHand(0, 10);
    TryEachSlot(state_.piles[PILE_UPCARD].card);

    // Strict: an exchange that only equals the present count does not pay.
    std::uint8_t best = base;
    bool improves = false;
    for (std::uint8_t i = 0; i < kHandCards; ++i) {
        if (state_.trialTable[i] < best) {
            best = state_.trialTable[i];
            improves = true;
        }
    }
    // The slot that would give way is not kept: the discard is chosen
    // afresh once the card is in the hand.
    Decide(improves ? PILE_UPCARD : PILE_STOCK, false, 0);
}

void Strategy::DiscardChoice() {
    // The drawn card lies in slot 10 and is never a candidate.
    TryEachSlot(state_.players[0].slots[10].card);
    std::uint8_t best = kAboveAnyCount;
    std::uint8_t choice = 0;
    for (std::uint8_t i = 0; i < kHandCards; ++i) {
        if (state_.trialTable[i] < best) {
            best = state_.trialTable[i];
            choice = i;
        }
    }
    Decide(best <= state_.maxKnock ? PILE_KNOCK : PILE_UPCARD, true, choice);
}

bool Strategy::ExpertChoice() {
    PlayerView view = MakePlayerView(state_, 0);
    // As in the greedy choice, every phase but the offers and the draw is a discard.
    if (view.phase < PhaseUpcardFirst || view.phase > PhaseDraw) view.phase = PhaseDiscard;
    // Each decision its own stream: the seed and the decision's number, mixed.
    const std::uint64_t seed = seed_ * 0x9E3779B97F4A7C15ULL + ++decisions_ * 0xD1B54A32D192ED03ULL;
    const ExpertMove move = DecideExpert(view, seed, budget_, &stats_);
    switch (move.kind) {
        case ExpertMove::TakeUpcard:
            Decide(PILE_UPCARD, false, 0);
            return true;
        case ExpertMove::Pass:
            Decide(PILE_STOCK, false, 0);
            return false;
        case ExpertMove::DrawStock:
            Decide(PILE_STOCK, false, 0);
            return true;
        case ExpertMove::Discard:
        case ExpertMove::Knock:
            break;
    }
    std::uint8_t slot = 0;
    for (std::uint8_t i = 0; i < kHandSlots; ++i) {
        const HandSlot& s = state_.players[0].slots[i];
        if (s.present == FLAG_YES && s.card == move.card) slot = i;
    }
    Decide(move.kind == ExpertMove::Knock ? PILE_KNOCK : PILE_UPCARD, true, slot);
    return true;
}

std::uint8_t Strategy::ChooseMove() {
    const std::uint8_t phase = state_.phase;
    if (level_ == BotLevel::Expert) {
        switch (phase) {
            case PhaseUpcardFirst:
            case PhaseUpcardSecond:
                if (ExpertChoice()) return kPlayMoveNext;
                flow_.Observer().PumpWait(passPauseMs_);
                if (flow_.Observer().Stopped()) return kPassSent;
                flow_.Pass();
                return kPassSent;
            case PhaseStockOnly:
                Decide(PILE_STOCK, false, 0);
                return kPlayMoveNext;
            default:
                ExpertChoice();
                return kPlayMoveNext;
        }
    }
    switch (phase) {
        case PhaseUpcardFirst:
        case PhaseUpcardSecond:
            UpcardTest();
            if (state_.hitIndex == PILE_UPCARD) return kPlayMoveNext;
            flow_.Observer().PumpWait(passPauseMs_);
            if (flow_.Observer().Stopped()) return kPassSent;
            flow_.Pass();
            return kPassSent;
        case PhaseDraw:
            UpcardTest();
            return kPlayMoveNext;
        case PhaseStockOnly:
            Decide(PILE_STOCK, false, 0);
            return kPlayMoveNext;
        default:
            DiscardChoice();
            return kPlayMoveNext;
    }
}

void Strategy::PlayMove() {
    if (flow_.Observer().Stopped() || state_.hitArea != kHitPile) return;
    const std::uint8_t phase = state_.phase;
    const std::uint8_t pile = state_.hitIndex;
    const std::uint8_t slot = state_.selectedSlot;

    if (pile == PILE_KNOCK && phase == PhaseDiscard) {
        // The choice counted the kept cards as the flow's knock test does.
        if (!flow_.Knock(slot)) flow_.Discard(slot);
        return;
    }
    if (pile == PILE_STOCK && (phase == PhaseStockOnly || phase == PhaseDraw)) {
        if (flow_.TakeFromStock()) TakeTurn();
        return;
    }
    if (pile == PILE_UPCARD &&
        (phase == PhaseUpcardFirst || phase == PhaseUpcardSecond || phase == PhaseDraw)) {
        if (flow_.TakeUpcard()) TakeTurn();
        return;
    }
    if (state_.selectionFound == FLAG_YES && pile == PILE_UPCARD && phase == PhaseDiscard)
        flow_.Discard(slot);
}

void Strategy::TakeTurn() {
    if (ChooseMove() == kPlayMoveNext) PlayMove();
}

}  // namespace gin
