// The baseline of the gin-sim benchmark: this file as it was before the one
// match flow (the simulator with its own server side, the computer
// opponent's own message handling, the codec on plain byte arrays), in a
// namespace of its own. Nothing but bench/sim builds it.
#include "bench/sim/baseline/Strategy.h"

namespace gin::baseline {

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

void Strategy::UpcardTest() {
    const std::uint8_t base = state_.EvaluateHand(0, 10);
    HandSlot& trial = state_.players[0].slots[10];
    trial.present = FLAG_YES;
    trial.card = state_.piles[PILE_UPCARD].card;
    for (std::uint8_t i = 0; i < kHandCards; ++i) state_.trialTable[i] = state_.EvaluateHand(0, i);
    trial.present = FLAG_NO;
    trial.card = kNoCard;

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
    for (std::uint8_t i = 0; i < kHandCards; ++i) state_.trialTable[i] = state_.EvaluateHand(0, i);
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

std::uint8_t Strategy::ChooseMove() {
    const std::uint8_t phase = state_.phase;
    switch (phase) {
        case PhaseUpcardFirst:
        case PhaseUpcardSecond:
            UpcardTest();
            if (state_.hitIndex == PILE_UPCARD) return kPlayMoveNext;
            io_.PumpWait(passPauseMs_);
            if (io_.Stopped()) return kPassSent;
            ComposeBare(io_.Outgoing(), phase == PhaseUpcardFirst ? MSG_PASS : MSG_PASS_AGAIN);
            io_.Send();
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
    if (io_.Stopped() || state_.hitArea != kHitPile) return;
    const std::uint8_t phase = state_.phase;
    const std::uint8_t pile = state_.hitIndex;
    const std::uint8_t slot = state_.selectedSlot;

    if (pile == PILE_KNOCK && phase == PhaseDiscard) {
        ComposeHandMove(io_.Outgoing(), MSG_KNOCK, slot, state_);
        io_.Send();
        state_.LayKnockCard(0, slot);
        state_.CompactHand(0);
        const std::uint8_t result = state_.ScoreHand(FLAG_YES, onGameServer_);
        io_.OwnMoveApplied();
        EndOwnHand(result);
        return;
    }
    if (pile == PILE_STOCK && (phase == PhaseStockOnly || phase == PhaseDraw)) {
        ComposeBare(io_.Outgoing(), MSG_TOOK_STOCK);
        io_.Send();
        state_.TakeFromStock(0);
        io_.OwnMoveApplied();
        state_.phase = PhaseDiscard;
        TakeTurn();
        return;
    }
    if (pile == PILE_UPCARD &&
        (phase == PhaseUpcardFirst || phase == PhaseUpcardSecond || phase == PhaseDraw)) {
        ComposeBare(io_.Outgoing(), MSG_TOOK_UPCARD);
        io_.Send();
        state_.TakeUpcard(0);
        io_.OwnMoveApplied();
        state_.phase = PhaseDiscard;
        TakeTurn();
        return;
    }
    if (state_.selectionFound == FLAG_YES && pile == PILE_UPCARD && phase == PhaseDiscard) {
        ComposeHandMove(io_.Outgoing(), MSG_DISCARD, slot, state_);
        io_.Send();
        state_.Discard(0, slot);
        state_.CompactHand(0);
        io_.OwnMoveApplied();
        // The phase stays until the opponent's next message sets another.
    }
}

void Strategy::TakeTurn() {
    if (ChooseMove() == kPlayMoveNext) PlayMove();
}

void Strategy::EndOwnHand(std::uint8_t matchResult) {
    if (onGameServer_) {
        handEnded_ = true;
        handResult_ = matchResult;
        return;
    }
    if (matchResult != kMatchGoesOn) {
        state_.ClearMatchScores();
        ComposeBare(io_.Outgoing(), MSG_NEW_MATCH);
        io_.Send();
    } else {
        state_.ResetHand();
    }
}

bool Strategy::TakeHandEnd(std::uint8_t& matchResult) {
    if (!handEnded_) return false;
    handEnded_ = false;
    matchResult = handResult_;
    return true;
}

bool BotPlayer::ApplyHandMove(const FrameBuffer& in, bool knock) {
    HandMoveMessage move;
    if (!ReadHandMove(in, move)) return false;
    // The copies of a hand always hold the same cards in the same occupied
    // slots, only perhaps in another order; anything else does not belong
    // to this hand.
    if (state_.players[1].slots[move.slot].present != FLAG_YES) return false;
    if (!SnapshotFitsHand(state_, move.snapshot)) return false;
    ApplySnapshot(state_, move.snapshot);
    if (knock)
        state_.LayKnockCard(1, move.slot);
    else
        state_.Discard(1, move.slot);
    state_.CompactHand(1);
    return true;
}

bool BotPlayer::HandleMessage(const FrameBuffer& in) {
    switch (in[0]) {
        case MSG_DEAL: {
            DealMessage deal;
            if (!ReadDeal(in, deal)) return false;
            state_.ResetHand();
            ApplyDeal(state_, deal);
            state_.DealHand();
            io_.OpponentMoveApplied();
            if (state_.nextHandFirst == 0) {
                state_.phase = PhaseUpcardFirst;
                strategy_.TakeTurn();
            }
            return true;
        }
        case MSG_TOOK_STOCK:
            if (state_.stock.empty() || state_.players[1].slots[10].present == FLAG_YES) return false;
            state_.TakeFromStock(1);
            io_.OpponentMoveApplied();
            return true;
        case MSG_TOOK_UPCARD:
            if (state_.discardPile.empty() || state_.players[1].slots[10].present == FLAG_YES) return false;
            state_.TakeUpcard(1);
            io_.OpponentMoveApplied();
            return true;
        case MSG_DISCARD:
            if (!ApplyHandMove(in, false)) return false;
            io_.OpponentMoveApplied();
            state_.phase = PhaseDraw;
            strategy_.TakeTurn();
            return true;
        case MSG_KNOCK: {
            if (!ApplyHandMove(in, true)) return false;
            const std::uint8_t result = state_.ScoreHand(FLAG_NO, false);
            io_.OpponentMoveApplied();
            if (result != kMatchGoesOn) {
                state_.ClearMatchScores();
                ComposeBare(io_.Outgoing(), MSG_NEW_MATCH);
                io_.Send();
            } else {
                state_.ResetHand();
            }
            return true;
        }
        case MSG_PASS:
            io_.OpponentMoveApplied();
            state_.phase = PhaseUpcardSecond;
            strategy_.TakeTurn();
            return true;
        case MSG_PASS_AGAIN:
            io_.OpponentMoveApplied();
            state_.phase = PhaseStockOnly;
            strategy_.TakeTurn();
            return true;
        default:
            return true;  // kinds without an action (name, new match, keep-alive, unknown)
    }
}

std::string ChatReplyLine(const std::string& playerName) {
    std::string line = playerName;
    line += ":\r\n";
    line += "Sorry, I can't talk with you now. Please check ";
    line += kHomePageAddress;
    line += " for new intellectual computer opponent.";
    line += "\r\n";
    return line;
}

}  // namespace gin::baseline
