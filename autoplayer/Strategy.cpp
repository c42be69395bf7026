#include "autoplayer/Strategy.h"

#include "rules/HandCount.h"
#include "rules/Melds.h"

namespace gin {

namespace {
// Above any count of ten cards, so that the discard choice always finds a slot.
constexpr std::uint8_t kAboveAnyCount = 150;
}  // namespace

void Strategy::TryEachSlot(CardCode card) {
    // Each of slots 0..9 in turn gives way to the card (EvaluateHand's exchange).
    const HandValue hand = HandValueOf(state_.players[0]);
    // Ten held cards and the new one, all different: counted on card sets
    // (rules/HandCount.h), the same count several times faster.
    HandMask ten = 0;
    bool distinct = hand.held == 0x3FF && card >= 1 && card <= kCardCount;
    for (int i = 0; i < kHandCards && distinct; ++i) {
        const CardCode c = hand.card[i];
        distinct = c >= 1 && c <= kCardCount && (ten & MaskOfCard(c)) == 0;
        if (distinct) ten |= MaskOfCard(c);
    }
    if (distinct && (ten & MaskOfCard(card)) == 0) {
        for (std::uint8_t i = 0; i < kHandCards; ++i)
            trial_[i] = UnmatchedPoints((ten & ~MaskOfCard(hand.card[i])) | MaskOfCard(card));
        return;
    }
    for (std::uint8_t i = 0; i < kHandCards; ++i) {
        HandValue trial = hand;
        trial.card[i] = card;
        trial_[i] = CountUnmatched(trial);
    }
}

void Strategy::UpcardTest() {
    const std::uint8_t base = state_.EvaluateHand(0, 10);
    TryEachSlot(state_.piles[PILE_UPCARD].card);

    // Strict: an exchange that only equals the present count does not pay.
    std::uint8_t best = base;
    bool improves = false;
    for (std::uint8_t i = 0; i < kHandCards; ++i) {
        if (trial_[i] < best) {
            best = trial_[i];
            improves = true;
        }
    }
    // The slot that would give way is not kept: the discard is chosen
    // afresh once the card is in the hand.
    decision_ = improves ? Move::TakeUpcard() : Move::TakeStock();
}

void Strategy::DiscardChoice() {
    // The drawn card lies in slot 10 and is never a candidate.
    TryEachSlot(state_.players[0].slots[10].card);
    std::uint8_t best = kAboveAnyCount;
    std::uint8_t choice = 0;
    for (std::uint8_t i = 0; i < kHandCards; ++i) {
        if (trial_[i] < best) {
            best = trial_[i];
            choice = i;
        }
    }
    decision_ = best <= state_.maxKnock ? Move::Knock(choice) : Move::Discard(choice);
}

namespace {
// The phases in which the expert searches; the stock alone needs no choice.
bool ExpertDecides(std::uint8_t phase) {
    return phase != PhaseStockOnly;
}
}  // namespace

PlayerView Strategy::ExpertView() const {
    PlayerView view = MakePlayerView(state_, 0);
    // As in the greedy choice, every phase but the offers and the draw is a discard.
    if (view.phase < PhaseUpcardFirst || view.phase > PhaseDraw) view.phase = PhaseDiscard;
    return view;
}

std::uint64_t Strategy::NextExpertSeed() {
    // Each decision its own stream: the seed and the decision's number, mixed.
    return seed_ * 0x9E3779B97F4A7C15ULL + ++decisions_ * 0xD1B54A32D192ED03ULL;
}

void Strategy::TakeExpertMove(const Move& move) {
    decision_ = move;
    // A discard of no card (an empty hand) lays down slot 0, which the flow refuses.
    if ((decision_.kind == MoveKind::Discard || decision_.kind == MoveKind::Knock) &&
        decision_.slot == kNoSlot)
        decision_.slot = 0;
}

std::uint8_t Strategy::FollowDecision(std::uint8_t phase) {
    if (phase != PhaseUpcardFirst && phase != PhaseUpcardSecond) return kPlayMoveNext;
    if (decision_.kind == MoveKind::TakeUpcard) return kPlayMoveNext;
    decision_ = Move::Pass();
    flow_.Observer().PumpWait(passPauseMs_);
    if (flow_.Observer().Stopped()) return kPassSent;
    flow_.Pass();
    return kPassSent;
}

std::uint8_t Strategy::ChooseMove() {
    const std::uint8_t phase = state_.phase;
    if (level_ == BotLevel::Expert && ExpertDecides(phase)) {
        const PlayerView view = ExpertView();
        TakeExpertMove(DecideExpert(view, NextExpertSeed(), budget_, &stats_));
        return FollowDecision(phase);
    }
    switch (phase) {
        case PhaseUpcardFirst:
        case PhaseUpcardSecond:
        case PhaseDraw:
            UpcardTest();  // in an offer, anything but taking the upcard is a pass
            break;
        case PhaseStockOnly:
            decision_ = Move::TakeStock();
            break;
        default:
            DiscardChoice();
            break;
    }
    return FollowDecision(phase);
}

void Strategy::PlayMove() {
    if (flow_.Observer().Stopped()) return;
    const std::uint8_t phase = state_.phase;
    const std::uint8_t slot = decision_.slot;
    switch (decision_.kind) {
        case MoveKind::Knock:
            // The choice counted the kept cards as the flow's knock test does.
            if (phase == PhaseDiscard && !flow_.Knock(slot)) flow_.Discard(slot);
            return;
        case MoveKind::TakeStock:
            if ((phase == PhaseStockOnly || phase == PhaseDraw) && flow_.TakeFromStock()) TakeTurn();
            return;
        case MoveKind::TakeUpcard:
            if ((phase == PhaseUpcardFirst || phase == PhaseUpcardSecond || phase == PhaseDraw) &&
                flow_.TakeUpcard())
                TakeTurn();
            return;
        case MoveKind::Discard:
            if (phase == PhaseDiscard) flow_.Discard(slot);
            return;
        case MoveKind::Pass:
            return;
    }
}

void Strategy::TakeTurn() {
    const std::uint8_t phase = state_.phase;
    if (level_ != BotLevel::Expert || !ExpertDecides(phase)) {
        if (ChooseMove() == kPlayMoveNext) PlayMove();
        return;
    }
    PlayerView view = ExpertView();
    const std::uint64_t seed = NextExpertSeed();
    expert_.Start(view, seed, budget_, [this, phase, view](const Move& move, const ExpertStats& stats) {
        stats_.Add(stats);
        // The game must still be where the search saw it.
        if (flow_.Observer().Stopped() || state_.phase != phase || ExpertView() != view) return;
        TakeExpertMove(move);
        if (FollowDecision(phase) == kPlayMoveNext) PlayMove();
    });
}

}  // namespace gin
