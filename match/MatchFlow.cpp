/*
 * Runs a two-player gin match over a connection in which the server deals and scores and the
 * client follows from received frames. Frames enter through Receive and are checked against stage,
 * phase and upcard offer before they touch the game; local moves enter through Play, are checked,
 * sent and then shown. Both paths share the movement helpers and EndOfHand, which leads to the
 * next deal or to EndMatch. BusyToken holds back further frames while a sequence is shown. After a
 * resume the client asks for the server's state, compares it with its own at the same point of the
 * exchange, and takes over what differs.
 */
#include "match/MatchFlow.h"

#include <algorithm>
#include <bitset>
#include <cassert>
#include <vector>

#include "rules/Melds.h"

namespace gin {

const char* RefusalText(Refusal why) {
    switch (why) {
        case Refusal::None:
            return "accepted";
        case Refusal::WrongSide:
            return "sent to the wrong side";
        case Refusal::NotExpected:
            return "not expected now";
        case Refusal::Unreadable:
            return "unreadable";
        case Refusal::EmptyPile:
            return "take from an empty pile";
        case Refusal::EmptySlot:
            return "slot holds no card";
        case Refusal::NotTheHand:
            return "snapshot is not the hand";
        case Refusal::UpcardTaken:
            return "the upcard just taken";
        case Refusal::KnockTooHigh:
            return "knock above the maximum";
    }
    // A value outside the enumeration falls through the switch and still gives a printable text.
    return "?";
}

// ---------------------------------------------------------------------------
// Busy and the delivery gate

MatchFlow::BusyToken::BusyToken(MatchFlow& flow, Kind kind) : flow_(&flow) {
    if (kind == Kind::Hold) {
        // busy_ reads FLAG_NO while a sequence runs and FLAG_YES once its token is released.
        flow.busy_ = FLAG_NO;
        flow.GateHold();
    } else {
        // Counted without HoldDelivery, because a delivered frame is itself what the later advance
        // pays back. The counter then treats both kinds of token alike.
        ++flow.owed_;  // the frame in hand is released by this token
    }
}

// For a frame that has passed its checks and now starts a sequence. It adds no hold, since the
// token already counted the frame when it was made.
void MatchFlow::BusyToken::MarkBusy() {
    if (flow_) flow_->busy_ = FLAG_NO;
}

// The pointer is cleared before the gate moves, so a second Release does nothing. That matters
// because EndOfHand and the chat case release a token which their caller still owns.
void MatchFlow::BusyToken::Release() {
    if (!flow_) return;
    MatchFlow* flow = flow_;
    flow_ = nullptr;
    flow->busy_ = FLAG_YES;
    flow->GateAdvance();
}

// Holds nest: a hand started from within EndOfHand raises owed_ while the caller's token still
// counts, and each token later pays back its own share.
void MatchFlow::GateHold() {
    ++owed_;
    observer_.HoldDelivery();
}

void MatchFlow::GateAdvance() {
    // Every advance pays back one hold or one delivered frame; one more
    // would let a frame through while a sequence still runs.
    assert(owed_ > 0 && "the delivery gate was advanced more often than held");
    --owed_;
    observer_.AdvanceDelivery();
}

// ---------------------------------------------------------------------------

MatchFlow::MatchFlow(GameState& game, MatchSide side, MatchObserver& observer)
    : game_(game), side_(side), observer_(observer) {}

// The observer hears of the new phase while game_ still holds the old one, so an observer that
// reads the phase from the game during PhaseShown sees the previous value.
void MatchFlow::SetPhase(std::uint8_t phase) {
    observer_.PhaseShown(phase);
    game_.SetTurnPhase(phase);
}

// The frame must already be composed in observer_.Outgoing(). The count is part of what
// DescribeState reports, so a frame sent past this method would put the two sides' counts out of
// step.
void MatchFlow::Transmit() {
    ++sent_;
    observer_.Send();
}

void MatchFlow::SendBare(std::uint8_t kind) {
    ComposeBare(observer_.Outgoing(), kind);
    Transmit();
}

// The rest point is taken before the player is asked, because PlayTurn may play at once and the
// state before that move would then be lost.
void MatchFlow::ToMove() {
    Rest();
    if (player_) player_->PlayTurn();
}

// Keeps a copy of the settled state while an answer to a state request is outstanding. The server
// describes an earlier moment if moves crossed its answer on the way, and the client then needs
// its own state from that moment.
void MatchFlow::Rest() {
    if (stateRequests_ == 0) return;
    // Enough for the moves of a turn or two on either side.
    constexpr std::size_t kKept = 32;
    // The oldest point goes first. An answer that refers to a dropped point finds no match and is
    // counted as skipped.
    if (restPoints_.size() >= kKept) restPoints_.erase(restPoints_.begin());
    restPoints_.push_back(DescribeState());
}

// Returns false so that a receiving case can refuse and leave in one statement. The callers do
// this before they change the cards or the phase.
bool MatchFlow::Refuse(std::uint8_t kind, Refusal why) {
    ++refused_;
    observer_.Refused(kind, why);
    return false;
}

// ---------------------------------------------------------------------------
// Movements

void MatchFlow::AnimateTake(int pile, int player) {
    // The pile is marked for a step, then the card leaves it, raised in the
    // hand for a step.
    if (Presents()) game_.TogglePileMark(pile);
    // The mark is a toggle, so the calls must stay paired around the step. An odd number would
    // leave the pile marked.
    observer_.Step(false);
    if (Presents()) game_.TogglePileMark(pile);
    if (pile == PILE_STOCK)
        game_.TakeFromStock(player);
    else
        game_.TakeUpcard(player);
    observer_.Step(true);
    // Slot 10 is the eleventh place, filled only between a draw and the discard. The
    // received-frame checks use the same slot to tell the two steps apart.
    if (Presents()) game_.ToggleRaised(player, 10);
    observer_.Step(false);
}

void MatchFlow::AnimateLayDown(int player, int slot, bool knock) {
    // The opponent's card is raised here for a step before it leaves.
    if (player == 1) {
        if (Presents()) game_.ToggleRaised(1, slot);
        observer_.Step(false);
    }
    if (knock)
        game_.LayKnockCard(player, slot);
    else
        game_.Discard(player, slot);
    observer_.Step(true);
    // Closing the gap frees slot 10 again, whichever slot was laid down. Without it the opponent's
    // next draw would be refused as not expected.
    game_.CompactHand(player);
    if (Presents()) game_.TogglePileMark(knock ? PILE_KNOCK : PILE_UPCARD);
    observer_.Step(false);
}

void MatchFlow::DealAnimated() {
    // One card a step for both hands: with ten cards each, twenty steps, then one for the upcard
    // and one for the stock.
    for (int k = 0; k < 2 * kHandCards; ++k) {
        game_.DealNextCard();
        observer_.Step(true);
    }
    game_.DealUpcard();
    observer_.Step(true);
    game_.DealStock();
    observer_.Step(true);
}

// ---------------------------------------------------------------------------
// Hands and matches

void MatchFlow::ChooseVariation() {
    observer_.ChooseVariation(game_.maxKnock, game_.playTo);
    // The starting side must be settled before the latch step, which may deal at once and read
    // nextHandFirst. The other side is then noted for the match after: if 0 starts this one, 1
    // starts the next.
    game_.nextHandFirst = game_.nextMatchFirst;
    game_.nextMatchFirst = game_.nextMatchFirst == 0 ? 1 : 0;
    StartLatchStep();
}

// Both the variation and the client's announcement are needed; whichever
// comes second starts the hand.
void MatchFlow::StartLatchStep() {
    // The latch clears itself when it fires, so the same pair of steps serves each later match,
    // with the client's new match request in place of its name.
    if (startLatch_ == FLAG_YES) {
        startLatch_ = FLAG_NO;
        StartHandAsServer();
    } else {
        startLatch_ = FLAG_YES;
    }
}

// A new hand starts with nothing selected: a card the player had raised when
// the last hand ended would otherwise come back selected in its slot.
void MatchFlow::ResetHandState() {
    game_.ResetHand();
    // Without a presentation the phase and the raised flags stay as ResetHand left them.
    if (!Presents()) return;
    // No input while the deal is shown.
    game_.SetTurnPhase(PhaseMoving);
    for (PlayerRecord& player : game_.players)
        for (HandSlot& slot : player.slots) slot.raised = FLAG_NO;
    for (HandSlot& pile : game_.piles) pile.raised = FLAG_NO;
}

void MatchFlow::ShowPassIfOffered() {
    // The player may already have taken the upcard during the pause before
    // the button appears; it is then no longer offered.
    const std::uint8_t phase = game_.GetPhase();
    if (phase == PhaseUpcardFirst || phase == PhaseUpcardSecond) observer_.PassOffered(true);
}

// nextHandFirst is 0 for the local player. If the opponent begins, nothing is started here: its
// pass or its take of the upcard arrives through Receive and moves the hand on.
void MatchFlow::StepsAfterDeal() {
    if (game_.nextHandFirst == 0) {
        SetPhase(PhaseUpcardFirst);
        observer_.Redraw();
        observer_.AnimationPause();
        ShowPassIfOffered();
        ToMove();
    } else {
        SetPhase(PhaseOpponent);
        observer_.Redraw();
    }
}

void MatchFlow::StartHandAsServer() {
    // The hold spans the whole deal, so a quick client's first move waits until the cards are on
    // the table here.
    BusyToken busy = Hold();
    ResetHandState();
    observer_.Redraw();
    observer_.Status(MatchStatus::DealOfCards);
    stage_ = Stage::Hand;
    offer_ = Offer::First;
    opponentUpcard_ = kNoCard;
    // The order is fixed: the message describes the shuffled cards, so shuffling must come first.
    // Sending before the animation lets the client show its deal without waiting for this side's.
    observer_.Shuffle(game_);
    ComposeDeal(observer_.Outgoing(), game_);
    Transmit();
    observer_.MatchInfo();
    observer_.ShowPause(100);
    DealAnimated();
    observer_.OwnMoveApplied();
    StepsAfterDeal();
    busy.Release();
}

// Runs inside Receive, whose frame token keeps the gate closed until the deal has been shown. The
// message was read completely beforehand, so clearing the table here cannot leave it empty because
// of an unreadable deal.
void MatchFlow::StartHandAsClient(const DealMessage& deal) {
    ResetHandState();
    observer_.Redraw();
    observer_.Status(MatchStatus::DealOfCards);
    stage_ = Stage::Hand;
    offer_ = Offer::First;
    opponentUpcard_ = kNoCard;
    ApplyDeal(game_, deal);
    observer_.MatchInfo();
    observer_.ShowPause(100);
    DealAnimated();
    observer_.OpponentMoveApplied();
    StepsAfterDeal();
}

// Takes over the caller's token and releases it on both branches, so the caller has only to
// return. The result is kMatchGoesOn or the winner, 0 for the local player.
void MatchFlow::EndOfHand(bool localKnocked, BusyToken& busy) {
    game_.players[1].faceUp = FLAG_YES;
    observer_.Redraw();
    const std::uint8_t result =
        game_.ScoreHand(localKnocked ? FLAG_YES : FLAG_NO, side_ == MatchSide::Server);
    if (localKnocked)
        observer_.OwnMoveApplied();
    else
        observer_.OpponentMoveApplied();
    observer_.HandScored(localKnocked, result);
    observer_.Status(MatchStatus::HandResults);
    observer_.Sound(MatchSound::Score);
    observer_.ShowScore();
    observer_.Unmatched(-1);
    if (result == kMatchGoesOn) {
        // The stage must change before the token is released: a client still in the Hand stage
        // would refuse the next deal as not expected.
        stage_ = Stage::Waiting;
        if (side_ == MatchSide::Server) {
            // The next deal takes its own hold while the caller's is still in place, so the gate
            // does not open between the two hands.
            StartHandAsServer();
        } else {
            game_.ResetHand();
            SetPhase(PhaseIdle);
            observer_.Redraw();
        }
        busy.Release();
    } else {
        stage_ = Stage::MatchOver;
        // Set before the release, since the client's request for a new match may be the next frame
        // let through and would otherwise be refused.
        if (side_ == MatchSide::Server) newMatchExpected_ = true;
        // Released before EndMatch, because the question about a new match may stand for a long
        // time and frames should go on being handled meanwhile.
        busy.Release();
        EndMatch(result);
    }
}

void MatchFlow::EndMatch(std::uint8_t winner) {
    game_.ClearMatchScores();
    if (winner == 0) {
        ++game_.players[0].gamesWon;
        observer_.Status(MatchStatus::Won);
        observer_.Sound(MatchSound::Win);
    } else {
        ++game_.players[1].gamesWon;
        observer_.Status(MatchStatus::Lost);
        observer_.Sound(MatchSound::Lose);
    }
    if (!observer_.AskNewMatch(winner)) {
        observer_.Quit();
        return;
    }
    observer_.GamesWon();
    if (side_ == MatchSide::Server) {
        observer_.Status(MatchStatus::Waiting);
        // The client's request may have come while the question was open; the latch is then
        // already set and this call deals at once. Otherwise the request deals when it arrives.
        ChooseVariation();
    } else {
        // Waiting comes before the send, because the server may answer the request with a deal
        // straight away.
        stage_ = Stage::Waiting;
        SendBare(MSG_NEW_MATCH);
        observer_.Status(MatchStatus::Waiting);
    }
}

// ---------------------------------------------------------------------------
// Received frames

// The opponent is to move: a hand is in play and this side waits for it.
bool MatchFlow::OpponentToMove() const {
    // The opponent's phase covers both its draw and its discard. The callers tell them apart by
    // slot 10.
    return stage_ == Stage::Hand && game_.GetPhase() == PhaseOpponent;
}

// Refused frames are counted too, because the sender counted them when it sent them. Counting just
// the accepted ones would shift the numbers by which states are matched after a resume.
bool MatchFlow::Receive(const NetFrame& in) {
    BusyToken frame(*this, BusyToken::Kind::Frame);
    const std::uint8_t kind = in.Kind();
    // What the client's flow sends (all but its name, which its program
    // sends), counted as it arrives, fit or not.
    if (side_ == MatchSide::Server && kind >= MSG_NEW_MATCH && kind <= MSG_STATE_REQUEST)
        ++receivedFromClient_;
    if (side_ == MatchSide::Client &&
        (kind == MSG_DEAL || (kind >= MSG_TOOK_STOCK && kind <= MSG_PASS_AGAIN) || kind == MSG_MATCH_STATE))
        ++receivedFromServer_;
    const bool fromServer = side_ == MatchSide::Client && kind != MSG_MATCH_STATE &&
                            (kind == MSG_DEAL || (kind >= MSG_TOOK_STOCK && kind <= MSG_PASS_AGAIN));
    const bool fits = ReceiveKind(in, frame);
    // Records the client's state after the server's frame has been fully handled. The state answer
    // is left out, since it is no move in the game.
    if (fromServer) Rest();
    return fits;
}

bool MatchFlow::ReceiveKind(const NetFrame& in, BusyToken& frame) {
    const std::uint8_t kind = in.Kind();
    switch (kind) {
        case MSG_PLAYER_NAME:
            if (side_ != MatchSide::Server) return Refuse(kind, Refusal::WrongSide);
            if (nameReceived_) return Refuse(kind, Refusal::NotExpected);
            // A second name would step the start latch again and could start a hand without a
            // chosen variation, so one name is accepted for the life of this object.
            nameReceived_ = true;
            game_.players[1].name = ReadPlayerName(in);
            StartLatchStep();
            return true;
        case MSG_NEW_MATCH:
            if (side_ != MatchSide::Server) return Refuse(kind, Refusal::WrongSide);
            if (!newMatchExpected_) return Refuse(kind, Refusal::NotExpected);
            // Cleared on the first request, so a repeated one cannot step the latch twice.
            // DescribeState also reads it to report that the server is now waiting.
            newMatchExpected_ = false;
            StartLatchStep();
            return true;
        case MSG_DEAL: {
            if (side_ != MatchSide::Client) return Refuse(kind, Refusal::WrongSide);
            if (stage_ != Stage::Waiting) return Refuse(kind, Refusal::NotExpected);
            DealMessage deal;
            if (!ReadDeal(in, deal)) return Refuse(kind, Refusal::Unreadable);
            frame.MarkBusy();
            StartHandAsClient(deal);
            return true;
        }
        case MSG_TOOK_STOCK:
        case MSG_TOOK_UPCARD: {
            const bool stock = kind == MSG_TOOK_STOCK;
            // Its draw: the opponent holds ten cards; on the first turn the
            // stock only after both passed, the upcard only before.
            if (!OpponentToMove() || game_.players[1].slots[10].present == FLAG_YES)
                return Refuse(kind, Refusal::NotExpected);
            // While the upcard is on offer the stock is closed, and once both have passed the
            // upcard is closed. With Offer::Done either pile may be drawn from.
            if (stock ? (offer_ == Offer::First || offer_ == Offer::Second) : offer_ == Offer::StockOnly)
                return Refuse(kind, Refusal::NotExpected);
            if (stock ? game_.stock.empty()
                      : game_.discardPile.empty() || game_.piles[PILE_UPCARD].present != FLAG_YES)
                return Refuse(kind, Refusal::EmptyPile);
            // All checks lie above this line, so a refused take leaves cards, phase and offer as
            // they were.
            frame.MarkBusy();
            SetPhase(PhaseMoving);
            offer_ = Offer::Done;
            // Read before the animation removes the card from the pile. It is kept to refuse a
            // discard of that same card later in the turn.
            opponentUpcard_ = stock ? kNoCard : game_.piles[PILE_UPCARD].card;
            AnimateTake(stock ? PILE_STOCK : PILE_UPCARD, 1);
            observer_.OpponentMoveApplied();
            // Still the opponent's phase, as its discard must follow. The filled slot 10 now lets
            // a discard or knock through and refuses another draw.
            SetPhase(PhaseOpponent);
            observer_.Redraw();
            return true;
        }
        case MSG_DISCARD:
        case MSG_KNOCK: {
            const bool knock = kind == MSG_KNOCK;
            // Its discard step: the opponent holds eleven cards.
            if (!OpponentToMove() || game_.players[1].slots[10].present != FLAG_YES)
                return Refuse(kind, Refusal::NotExpected);
            HandMoveMessage move;
            if (!ReadHandMove(in, move)) return Refuse(kind, Refusal::Unreadable);
            if (game_.players[1].slots[move.slot].present != FLAG_YES)
                return Refuse(kind, Refusal::EmptySlot);
            // The opponent may have rearranged its hand, so its slot numbers count in its own
            // order. The snapshot gives that order and must hold the very cards known here before
            // it is applied.
            if (!SnapshotFitsHand(game_, move.snapshot)) return Refuse(kind, Refusal::NotTheHand);
            if (opponentUpcard_ != kNoCard && move.snapshot[move.slot] == opponentUpcard_)
                return Refuse(kind, Refusal::UpcardTaken);
            // The knocker's own test, on the arrangement it sent.
            if (knock && CountUnmatched(HandValueOf(game_.players[1], move.slot, move.snapshot.data())) >
                             game_.maxKnock)
                return Refuse(kind, Refusal::KnockTooHigh);
            // From here on the move is accepted. The snapshot is applied before the animation, so
            // that the slot number points at the card the sender meant.
            frame.MarkBusy();
            SetPhase(PhaseMoving);
            ApplySnapshot(game_, move.snapshot);
            opponentUpcard_ = kNoCard;
            AnimateLayDown(1, move.slot, knock);
            if (knock) {
                // EndOfHand releases the frame's token and sets the next phase, so none of the
                // ordinary discard steps below may run after it.
                EndOfHand(false, frame);
                return true;
            }
            observer_.OpponentMoveApplied();
            SetPhase(PhaseDraw);
            observer_.Redraw();
            ToMove();
            return true;
        }
        case MSG_PASS:
            // The first player refused the upcard, and the opponent plays first.
            if (!OpponentToMove() || offer_ != Offer::First) return Refuse(kind, Refusal::NotExpected);
            // With the first offer open and the opponent to move, the opponent began the hand, so
            // the second offer falls to the local player.
            offer_ = Offer::Second;
            observer_.OpponentMoveApplied();
            SetPhase(PhaseUpcardSecond);
            observer_.Redraw();
            observer_.AnimationPause();
            ShowPassIfOffered();
            ToMove();
            return true;
        case MSG_PASS_AGAIN:
            if (!OpponentToMove() || offer_ != Offer::Second) return Refuse(kind, Refusal::NotExpected);
            // Both have refused the upcard, so the player who began must draw from the stock, here
            // the local one.
            offer_ = Offer::StockOnly;
            observer_.OpponentMoveApplied();
            SetPhase(PhaseStockOnly);
            observer_.Redraw();
            ToMove();
            return true;
        case MSG_STATE_REQUEST: {
            // A peer that never agreed to resume does not speak of state:
            // the kind is one without an action, as for the original rules.
            if (!observer_.ResumeAgreed()) return true;
            if (side_ != MatchSide::Server) return Refuse(kind, Refusal::WrongSide);
            // Between sequences (the gate is open): the copy is settled.
            MatchStateMessage state = DescribeState();
            // The state was described before Transmit counts this answer, so its sent number
            // leaves the answer out. The client takes one off its own count to match.
            ComposeMatchState(observer_.Outgoing(), state);
            Transmit();
            return true;
        }
        case MSG_MATCH_STATE: {
            if (!observer_.ResumeAgreed()) return true;
            if (side_ != MatchSide::Client) return Refuse(kind, Refusal::WrongSide);
            // An answer without an open request is refused, so the server cannot change the
            // client's state unasked.
            if (stateRequests_ == 0) return Refuse(kind, Refusal::NotExpected);
            MatchStateMessage theirs;
            if (!ReadMatchState(in, theirs)) return Refuse(kind, Refusal::Unreadable);
            --stateRequests_;
            // The answer itself is not part of the point it describes.
            MatchStateMessage mine = DescribeState();
            // If the request was the client's 7th frame and the server had sent 5, the answer says
            // through 7 and sent 5. The client has by now counted 6 received, and 6 - 1 gives 5
            // again.
            mine.sent = receivedFromServer_ - 1;
            const MatchStateMessage* point = nullptr;
            if (mine.through == theirs.through && mine.sent == theirs.sent) {
                point = &mine;
            } else {
                // Used when moves crossed the answer: had the client since sent its 8th frame, its
                // present through of 8 would not match 7, but the point kept at the request does.
                // If several points match, the latest wins.
                for (const MatchStateMessage& kept : restPoints_)
                    if (kept.through == theirs.through && kept.sent == theirs.sent) point = &kept;
            }
            if (!point) {
                // Without a common point a difference would prove nothing, so the state is neither
                // compared nor taken over.
                ++checks_.skipped;
                if (stateRequests_ == 0) restPoints_.clear();
                return true;
            }
            // Compared before the points are cleared, because point may aim into restPoints_ and
            // would then dangle.
            const bool agreed = *point == theirs;
            if (stateRequests_ == 0) restPoints_.clear();
            if (agreed) {
                ++checks_.agreed;
            } else {
                ++checks_.differed;
                TakeState(theirs);
            }
            observer_.ResumeStateChecked(agreed);
            return true;
        }
        case FRAME_CHAT: {
            // Released first: the game goes on while the line is looked at
            // (or answered after a pause).
            const std::string text = ReadChat(in);
            frame.Release();
            observer_.ChatReceived(text);
            return true;
        }
        default:
            return true;  // keep-alives and kinds without an action
    }
}

// ---------------------------------------------------------------------------
// After a resume

bool MatchFlow::RequestResumeState() {
    // The server's state is the one that counts, so the client alone asks.
    if (side_ != MatchSide::Client) return false;
    ComposeBare(observer_.Outgoing(), MSG_STATE_REQUEST);
    Transmit();
    // The request is counted as sent first, since the server counts it before it answers. The open
    // request must be noted before Rest, which otherwise records nothing.
    ++stateRequests_;
    Rest();
    return true;
}

MatchStateMessage MatchFlow::DescribeState() const {
    MatchStateMessage m;
    // The message is laid out by client and server, while the game is laid out by local player and
    // opponent. On the client its own record is 0, on the server the client's is 1.
    const int client = side_ == MatchSide::Client ? 0 : 1;
    const int server = 1 - client;
    // These two counts name the point in the exchange: the client's frames and the server's frames
    // up to now. Both sides give the same pair when they have handled the same frames.
    m.through = side_ == MatchSide::Client ? sent_ : receivedFromClient_;
    m.sent = side_ == MatchSide::Client ? receivedFromServer_ : sent_;
    // A server that has the client's request for a new match waits for the
    // next as the client does.
    const bool over = stage_ == Stage::MatchOver && (side_ == MatchSide::Client || newMatchExpected_);
    m.stage = stage_ == Stage::Hand ? MatchStateMessage::Hand
              : over                ? MatchStateMessage::MatchOver
                                    : MatchStateMessage::Waiting;
    if (stage_ == Stage::Hand) {
        // Who moves next and what, from this side's phase (its own move) or
        // from the opponent's cards and the upcard offer (the opponent's).
        std::uint8_t step = MatchStateMessage::kNobody;
        int mover = -1;
        // A phase in which no one can move, such as during a movement, leaves step at kNobody and
        // the message's mover and step untouched.
        switch (game_.GetPhase()) {
            case PhaseDraw:
                step = MatchStateMessage::Draw;
                break;
            case PhaseDiscard:
                step = MatchStateMessage::Discard;
                break;
            case PhaseUpcardFirst:
                step = MatchStateMessage::FirstOffer;
                break;
            case PhaseUpcardSecond:
                step = MatchStateMessage::SecondOffer;
                break;
            case PhaseStockOnly:
                step = MatchStateMessage::StockOnly;
                break;
            case PhaseOpponent:
                mover = 1;
                if (game_.players[1].slots[10].present == FLAG_YES)
                    step = MatchStateMessage::Discard;
                else if (offer_ == Offer::First)
                    step = MatchStateMessage::FirstOffer;
                else if (offer_ == Offer::Second)
                    step = MatchStateMessage::SecondOffer;
                else if (offer_ == Offer::StockOnly)
                    step = MatchStateMessage::StockOnly;
                else
                    step = MatchStateMessage::Draw;
                break;
            default:
                break;
        }
        if (step != MatchStateMessage::kNobody) {
            if (mover < 0) mover = 0;
            // 0 the local player, 1 the opponent; in the message 0 is the client.
            const int moverPlayer = mover;
            // When the client is to move, the client has mover 0 and client 0, the server has
            // mover 1 and client 1; both write 0.
            m.mover = moverPlayer == client ? 0 : 1;
            m.step = step;
        }
    }
    m.maxKnock = game_.maxKnock;
    m.playTo = game_.playTo;
    m.scores[0] = game_.players[client].score;
    m.scores[1] = game_.players[server].score;
    m.gamesWon[0] = game_.players[client].gamesWon;
    m.gamesWon[1] = game_.players[server].gamesWon;
    std::uint8_t n = 0;
    for (const HandSlot& slot : game_.players[client].slots)
        if (slot.present == FLAG_YES) m.hand[n++] = slot.card;
    // Sorted, because the order of cards in the slots is the player's own affair and must not
    // count as a difference.
    std::sort(m.hand.begin(), m.hand.begin() + n);
    m.handCount = n;
    for (const HandSlot& slot : game_.players[server].slots) m.senderCount += slot.present == FLAG_YES;
    // The limits keep the counts within a byte and bound the copy of the discard pile below.
    m.stockCount = static_cast<std::uint8_t>(std::min<std::size_t>(game_.stock.size(), kCardCount));
    m.discardCount = static_cast<std::uint8_t>(std::min<std::size_t>(game_.discardPile.size(), kCardCount));
    std::copy_n(game_.discardPile.begin(), m.discardCount, m.discard.begin());
    return m;
}

// The authority's copy where this one differs: the options, the scores, the
// own cards (in the slots they hold, as far as the counts agree) and the
// discard pile. Whose move it is stays as this side's flow has it.
void MatchFlow::TakeState(const MatchStateMessage& state) {
    // Scores and games won are read in client, server order, which fits players 0 and 1 because
    // this runs on the client alone.
    game_.maxKnock = state.maxKnock;
    game_.playTo = state.playTo;
    game_.players[0].score = state.scores[0];
    game_.players[1].score = state.scores[1];
    game_.players[0].gamesWon = state.gamesWon[0];
    game_.players[1].gamesWon = state.gamesWon[1];
    PlayerRecord& own = game_.players[0];
    int held = 0;
    for (const HandSlot& slot : own.slots) held += slot.present == FLAG_YES;
    // Cards are exchanged one for one, so the hand is left alone if the counts differ.
    if (held == state.handCount) {
        const CardCode* begin = state.hand.data();
        const CardCode* end = begin + state.handCount;
        std::vector<CardCode> missing;
        // Collects the cards the server lists that no slot holds. With 3, 7, 9 in the slots and 3,
        // 8, 9 in the state, missing becomes 8.
        for (const CardCode* c = begin; c != end; ++c) {
            bool have = false;
            for (const HandSlot& slot : own.slots) have |= slot.present == FLAG_YES && slot.card == *c;
            if (!have) missing.push_back(*c);
        }
        // Cards the server does not list are replaced where they lie: 7 becomes 8, while 3 and 9
        // keep their slots. The check for an empty list matters if the state names a card twice
        // and so leaves too few replacements.
        for (HandSlot& slot : own.slots)
            if (slot.present == FLAG_YES && std::find(begin, end, slot.card) == end && !missing.empty()) {
                slot.card = missing.back();
                missing.pop_back();
            }
    }
    game_.discardPile.assign(state.discard.begin(), state.discard.begin() + state.discardCount);
    // The shown upcard is derived from the last card of the new pile, to keep the two in step as
    // CardsEachOnce demands. The stock itself is not touched.
    game_.piles[PILE_UPCARD].present = game_.discardPile.empty() ? FLAG_NO : FLAG_YES;
    game_.piles[PILE_UPCARD].card = game_.discardPile.empty() ? kNoCard : game_.discardPile.back();
    observer_.Redraw();
}

// ---------------------------------------------------------------------------
// The local player's moves

LocalRefusal MatchFlow::Check(const Move& move) const {
    const std::uint8_t phase = game_.GetPhase();
    // Phases from PhaseMoving upwards take no input, so the numeric order of the phase constants
    // matters here.
    if (phase == PhaseIdle || phase >= PhaseMoving) return LocalRefusal::NotPlaying;
    if (phase == PhaseOpponent) return LocalRefusal::OpponentsTurn;
    const bool offer = phase == PhaseUpcardFirst || phase == PhaseUpcardSecond;
    switch (move.kind) {
        case MoveKind::TakeStock:
            if (phase == PhaseDiscard) return LocalRefusal::CardInHand;
            if (offer) return LocalRefusal::UpcardOffered;
            return game_.stock.empty() ? LocalRefusal::EmptyPile : LocalRefusal::None;
        case MoveKind::TakeUpcard:
            if (phase == PhaseDiscard) return LocalRefusal::CardInHand;
            if (phase == PhaseStockOnly) return LocalRefusal::BothPassed;
            // Nothing to take from an empty discard pile.
            return game_.piles[PILE_UPCARD].present == FLAG_YES && !game_.discardPile.empty()
                       ? LocalRefusal::None
                       : LocalRefusal::EmptyPile;
        case MoveKind::Pass:
            return offer ? LocalRefusal::None : LocalRefusal::NoOffer;
        case MoveKind::Discard:
        case MoveKind::Knock: {
            if (phase != PhaseDiscard) return LocalRefusal::DrawFirst;
            // The range test must come first, as the slot number is used as an index right after
            // it.
            if (move.slot >= kHandSlots || game_.players[0].slots[move.slot].present != FLAG_YES)
                return LocalRefusal::NoCard;
            if (game_.players[0].slots[move.slot].card == game_.upcardTaken) return LocalRefusal::UpcardTaken;
            if (move.kind == MoveKind::Knock && game_.EvaluateHand(0, move.slot) > game_.maxKnock)
                return LocalRefusal::KnockTooHigh;
            return LocalRefusal::None;
        }
    }
    return LocalRefusal::NotPlaying;
}

// The points are also given when they are too high, so a caller can show by how much a knock
// fails. On any other refusal *points stays unwritten, and points may be null.
bool MatchFlow::MayKnock(std::uint8_t slot, std::uint8_t* points) const {
    const LocalRefusal why = Check(Move::Knock(slot));
    if (points && (why == LocalRefusal::None || why == LocalRefusal::KnockTooHigh))
        *points = game_.EvaluateHand(0, slot);
    return why == LocalRefusal::None;
}

bool MatchFlow::Play(const Move& move) {
    const bool played = PlayMove(move);
    // A refused move sends nothing and changes no cards, so just a played one needs a new rest
    // point.
    if (played) Rest();
    return played;
}

bool MatchFlow::PlayMove(const Move& move) {
    switch (move.kind) {
        case MoveKind::TakeStock:
            return PlayTake(true);
        case MoveKind::TakeUpcard:
            return PlayTake(false);
        case MoveKind::Pass:
            return PlayPass();
        case MoveKind::Discard:
            return PlayLayDown(move.slot, false);
        case MoveKind::Knock:
            return PlayLayDown(move.slot, true);
    }
    return false;
}

bool MatchFlow::PlayTake(bool stock) {
    if (Check(stock ? Move::TakeStock() : Move::TakeUpcard()) != LocalRefusal::None) return false;
    if (!stock) {
        const std::uint8_t phase = game_.GetPhase();
        if (phase == PhaseUpcardFirst || phase == PhaseUpcardSecond) observer_.PassOffered(false);
    }
    // Leaving the player's phase before the frame goes out makes Check refuse a second move while
    // this one is being shown.
    SetPhase(PhaseMoving);
    // Noted while the card still lies on the pile. Check later refuses to lay this card down in
    // the same turn.
    if (!stock) game_.upcardTaken = game_.piles[PILE_UPCARD].card;
    SendBare(stock ? MSG_TOOK_STOCK : MSG_TOOK_UPCARD);
    BusyToken busy = Hold();
    offer_ = Offer::Done;
    AnimateTake(stock ? PILE_STOCK : PILE_UPCARD, 0);
    observer_.OwnMoveApplied();
    busy.Release();
    SetPhase(PhaseDiscard);
    observer_.Redraw();
    return true;
}

// Tests the phase itself instead of calling Check. The pass button is withdrawn even if the pass
// then turns out not to be possible.
bool MatchFlow::PlayPass() {
    const std::uint8_t phase = game_.GetPhase();
    observer_.PassOffered(false);
    if (phase == PhaseUpcardFirst) {
        // The offer is moved on along with the pass, because the opponent's next frame is judged
        // by it: after the second pass its take of the upcard is refused.
        offer_ = Offer::Second;
        SendBare(MSG_PASS);
    } else if (phase == PhaseUpcardSecond) {
        offer_ = Offer::StockOnly;
        SendBare(MSG_PASS_AGAIN);
    } else {
        return false;  // the button is only offered in the two upcard phases
    }
    SetPhase(PhaseOpponent);
    observer_.Redraw();
    return true;
}

bool MatchFlow::PlayLayDown(std::uint8_t slot, bool knock) {
    if (Check(knock ? Move::Knock(slot) : Move::Discard(slot)) != LocalRefusal::None) return false;
    // Worked out while the card is still in its slot, since the lay-down and CompactHand change
    // what the slot number refers to.
    const std::uint8_t points = knock ? game_.EvaluateHand(0, slot) : 0;
    SetPhase(PhaseMoving);
    // The ban on laying down the upcard lasts for one turn. It is lifted after Check has applied
    // it.
    game_.upcardTaken = 0;
    // Composed before the card leaves the hand, because the other side looks up the laid card in
    // the snapshot by this slot number.
    ComposeHandMove(observer_.Outgoing(), knock ? MSG_KNOCK : MSG_DISCARD, slot, game_);
    Transmit();
    BusyToken busy = Hold();
    AnimateLayDown(0, slot, knock);
    if (knock) {
        observer_.Unmatched(points);
        EndOfHand(true, busy);
        return true;
    }
    // After a discard no card is set aside, so the whole remaining hand is counted.
    if (Presents()) observer_.Unmatched(game_.EvaluateHand(0, kNoSlot));
    observer_.OwnMoveApplied();
    busy.Release();
    SetPhase(PhaseOpponent);
    observer_.Redraw();
    return true;
}

// ---------------------------------------------------------------------------

bool CardsEachOnce(const GameState& game) {
    // Indexed by the card code itself, and codes run up to and including kCardCount, hence one
    // place more.
    std::bitset<kCardCount + 1> seen;
    int placed = 0;
    bool twice = false;
    auto put = [&](CardCode c) {
        // The range is tested before the lookup, because the bitset's index operator does not
        // check it. A bad code is treated like a duplicate and fails the whole test.
        if (c == kNoCard || c > kCardCount || seen[c]) {
            twice = true;
            return;
        }
        seen[c] = true;
        ++placed;
    };
    for (const PlayerRecord& p : game.players)
        for (const HandSlot& s : p.slots)
            if (s.present == FLAG_YES) put(s.card);
    for (CardCode c : game.stock) put(c);
    for (CardCode c : game.discardPile) put(c);
    // The knock card lies on its own pile and not among the discards, so it is counted separately.
    // The upcard is not counted, as it would appear twice.
    if (game.piles[PILE_KNOCK].present == FLAG_YES) put(game.piles[PILE_KNOCK].card);
    if (twice) return false;
    // The upcard only shows the top of the discard pile.
    if (game.piles[PILE_UPCARD].present == FLAG_YES &&
        (game.discardPile.empty() || game.discardPile.back() != game.piles[PILE_UPCARD].card))
        return false;
    // An empty table passes, as before a deal. Otherwise the deck must be complete: a single
    // missing card fails even without a duplicate.
    return placed == 0 || placed == kCardCount;
}

}  // namespace gin
