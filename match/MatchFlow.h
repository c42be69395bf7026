// The match flow, once for every program: the game server's start latch,
// the variation and who plays first, the shuffle and the deal; the client's
// hand start from a deal; every received game message, checked against the
// phase and the receiver's copy of the match before it is applied; the local
// player's moves with their refusal rules; the end of a hand and of a match;
// the next match.
//
// The flow decides and changes the GameState; what the caller does with it
// (draw the table, play a sound, ask the player, pause, send the bytes) is
// told through a MatchObserver. gin's TableWindow plays the steps on screen,
// the computer opponent and gin-sim leave them out. Nothing here knows about
// Qt, sockets or timers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cards/GameState.h"
#include "match/Move.h"
#include "net/GameCodec.h"
#include "net/NetFrame.h"

namespace gin {

// Which end of the link this side is: the game server deals.
enum class MatchSide : std::uint8_t { Server, Client };

// Texts of the status bar's first pane beside those of the phases.
enum class MatchStatus : std::uint8_t {
    DealOfCards,  // "Deal of cards"
    HandResults,  // "Results of the hands"
    Won,          // "Congratulations, you win this game!"
    Lost,         // "Sorry, you lose this game"
    Waiting,      // "Please wait for connection..."
};

enum class MatchSound : std::uint8_t { Score, Win, Lose };

// Why a received message changed nothing.
enum class Refusal : std::uint8_t {
    None,
    WrongSide,     // a kind the other end of the link sends (a deal to the server, a name to a client)
    NotExpected,   // the kind does not fit the phase or the upcard offer
    Unreadable,    // the codec refused the bytes (slot above 10, a card code above 52, a bad deck)
    EmptyPile,     // a take from a pile that holds no card
    EmptySlot,     // a discard or knock of a slot that holds no card
    NotTheHand,    // a snapshot that is not a rearrangement of the cards the opponent holds
    UpcardTaken,   // a discard or knock of the card just taken from the discard pile
    KnockTooHigh,  // a knock whose kept ten cards count above the maximum knock score
};
const char* RefusalText(Refusal why);

// What the flow tells its caller. Everything but the message to send has a
// default that does nothing, which is all a side without a screen needs.
class MatchObserver {
  public:
    virtual ~MatchObserver() = default;

    // ---- the message to send: composed in Outgoing(), then Send() ----
    virtual NetFrame& Outgoing() = 0;
    virtual void Send() = 0;

    // ---- the delivery gate (NetLink's next-delivery number) ----
    virtual void HoldDelivery() {}
    virtual void AdvanceDelivery() {}

    // ---- presentation ----
    // True for a side that shows the table: the flow then also keeps the
    // pile and card marks and the unmatched points of the status bar.
    virtual bool Presents() const { return false; }
    // A phase is set: its status text (the turn marks follow in the GameState).
    virtual void PhaseShown(std::uint8_t /*phase*/) {}
    virtual void Status(MatchStatus) {}
    virtual void MatchInfo() {}                // play-to and maximum knock score
    virtual void Unmatched(int /*points*/) {}  // -1: the pane is emptied
    virtual void GamesWon() {}
    virtual void PassOffered(bool /*shown*/) {}  // the Pass button
    virtual void Redraw() {}
    // One step of a movement: redraw, "card.wav" when withSound, the pause
    // between movement steps.
    virtual void Step(bool /*withSound*/) {}
    virtual void AnimationPause() {}  // the pause between movement steps alone
    virtual void ShowPause(std::uint32_t /*ms*/) {}
    virtual void Sound(MatchSound) {}

    // ---- questions ----
    virtual void ChooseVariation(std::uint8_t& /*maxKnock*/, std::int32_t& /*playTo*/) {}
    virtual void ShowScore() {}
    // The match is over (winner 0 the local player): play another? No closes.
    virtual bool AskNewMatch(std::uint8_t /*winner*/) { return true; }
    virtual void Quit() {}

    // ---- events ----
    // A hand was scored: who knocked, and the match result (0, 1 or 255).
    virtual void HandScored(bool /*localKnocked*/, std::uint8_t /*result*/) {}
    virtual void ChatReceived(const std::string& /*text*/) {}
    // The server's shuffle before every hand.
    virtual void Shuffle(GameState& game) { game.Shuffle(); }
    // Observation points: the own move just sent has been applied; a
    // received move has been applied, before any reaction to it.
    virtual void OwnMoveApplied() {}
    virtual void OpponentMoveApplied() {}
    virtual void Refused(std::uint8_t /*kind*/, Refusal) {}
    // The client compared the server's copy of the match, sent after a
    // resume, with its own: `agreed` false when they differed (the
    // server's copy was then taken).
    virtual void ResumeStateChecked(bool /*agreed*/) {}
    // Whether both ends of the link agreed at the join that a lost link may
    // be resumed. Only then is a state request a message of the match (the
    // server answers it); otherwise it is a kind without an action, as any
    // kind beyond the game's own is. Asked at each request.
    virtual bool ResumeAgreed() const { return false; }

    // ---- the computer opponent's pause of play, and its end ----
    virtual void PumpWait(std::uint32_t /*ms*/) {}
    virtual bool Stopped() const { return false; }
};

// Who plays the local side's moves when a message or a deal makes it the
// local side's move (the computer's strategy); a person clicks instead.
class MovePlayer {
  public:
    virtual ~MovePlayer() = default;
    virtual void PlayTurn() = 0;
};

class MatchFlow {
  public:
    MatchFlow(GameState& game, MatchSide side, MatchObserver& observer);
    MatchFlow(const MatchFlow&) = delete;
    MatchFlow& operator=(const MatchFlow&) = delete;

    // The busy mark of a running sequence, with or without the delivery
    // hold; given back exactly once, by Release or at the end of its scope.
    class BusyToken {
      public:
        BusyToken(BusyToken&& other) noexcept : flow_(other.flow_) { other.flow_ = nullptr; }
        BusyToken& operator=(BusyToken&&) = delete;
        ~BusyToken() { Release(); }
        // Busy without holding: the frame in hand keeps the gate shut.
        void MarkBusy();
        // Busy ends and the next-delivery number moves on by one.
        void Release();
        bool Held() const { return flow_ != nullptr; }

      private:
        friend class MatchFlow;
        enum class Kind { Hold, Frame };
        BusyToken(MatchFlow& flow, Kind kind);
        MatchFlow* flow_;
    };

    GameState& Game() { return game_; }
    const GameState& Game() const { return game_; }
    MatchObserver& Observer() { return observer_; }
    MatchSide Side() const { return side_; }
    void SetSide(MatchSide side) { side_ = side; }
    void SetPlayer(MovePlayer* player) { player_ = player; }

    // ---- phases and busy ----
    // The status text of the phase, then the phase and the turn marks.
    void SetPhase(std::uint8_t phase);
    // FLAG_NO while a sequence runs (closing is refused then), else FLAG_YES.
    std::uint8_t BusyFlag() const { return busy_; }
    bool Busy() const { return busy_ == FLAG_NO; }
    BusyToken Hold() { return BusyToken(*this, BusyToken::Kind::Hold); }
    // Holds and releases still owed to the gate (0 between sequences).
    int GateOwed() const { return owed_; }

    // ---- the game server ----
    // Before every match: the options, who plays first, the latch step.
    void ChooseVariation();
    void StartHandAsServer();
    // The match is over: clear it, count it, ask for another.
    void EndMatch(std::uint8_t winner);

    // ---- received frames ----
    // Handles one delivered frame (game message, chat, keep-alive or any
    // other kind) and releases it from the gate exactly once. False when
    // the message did not fit and changed nothing.
    bool Receive(const NetFrame& frame);
    std::uint64_t RefusedCount() const { return refused_; }

    // ---- the local player's moves ----
    // Whether the rules allow the move now (LocalRefusal::None), or why not.
    LocalRefusal Check(const Move& move) const;
    bool MayTakeFromStock() const { return Check(Move::TakeStock()) == LocalRefusal::None; }
    bool MayTakeUpcard() const { return Check(Move::TakeUpcard()) == LocalRefusal::None; }
    bool MayDiscard(std::uint8_t slot) const { return Check(Move::Discard(slot)) == LocalRefusal::None; }
    // Also the unmatched points of the kept ten cards when the card may go.
    bool MayKnock(std::uint8_t slot, std::uint8_t* points = nullptr) const;
    // Carries the move out; false when the rules refuse it (nothing changes,
    // but a pass always takes the Pass button away).
    bool Play(const Move& move);
    bool TakeFromStock() { return Play(Move::TakeStock()); }
    bool TakeUpcard() { return Play(Move::TakeUpcard()); }
    bool Pass() { return Play(Move::Pass()); }
    bool Discard(std::uint8_t slot) { return Play(Move::Discard(slot)); }
    bool Knock(std::uint8_t slot) { return Play(Move::Knock(slot)); }

    // ---- after a lost link that was resumed ----
    // The client is back: asks the server for its copy of the match, to be
    // checked against this one when it comes. Only for sides that agreed at
    // the join to resume (a server without the ability never gets it).
    // False on the server.
    bool RequestResumeState();
    struct ResumeChecks {
        std::uint64_t agreed = 0;    // the server's copy matched this one
        std::uint64_t differed = 0;  // it did not (a desync): the server's copy was taken
        // Not comparable: no point of this side's play had the messages of
        // both sides that the answer describes.
        std::uint64_t skipped = 0;
    };
    const ResumeChecks& StateChecks() const { return checks_; }
    // This side's copy of the match in the terms of the server's answer
    // (seen from the client), with `through` the count of the client's
    // messages that this side has sent (client) or received (server), and
    // `sent` the server's messages received (client) or sent (server).
    MatchStateMessage DescribeState() const;

    // True while a deal is expected (client) or none is being played.
    bool HandInPlay() const { return stage_ == Stage::Hand; }
    // A hand is in play and this side waits for the opponent's move.
    bool OpponentToMove() const;

  private:
    enum class Stage : std::uint8_t { Waiting, Hand, MatchOver };
    // The first turn of a hand: whose offer of the upcard it is.
    enum class Offer : std::uint8_t { First, Second, StockOnly, Done };

    void GateHold();
    void GateAdvance();
    bool Refuse(std::uint8_t kind, Refusal why);
    void StartLatchStep();
    void ResetHandState();
    void DealAnimated();
    void StepsAfterDeal();
    void StartHandAsClient(const DealMessage& deal);
    void ShowPassIfOffered();
    void AnimateTake(int pile, int player);
    void AnimateLayDown(int player, int slot, bool knock);
    void EndOfHand(bool localKnocked, BusyToken& busy);
    void ToMove();
    void SendBare(std::uint8_t kind);
    // Every message the flow sends goes through here (and is counted).
    void Transmit();
    void TakeState(const MatchStateMessage& state);
    // A point where the client rests between moves: while an answer is
    // awaited, its copy there is kept, so that an answer that describes an
    // earlier point than the present one is compared with that point.
    void Rest();
    bool ReceiveKind(const NetFrame& in, BusyToken& frame);
    bool PlayMove(const Move& move);
    bool PlayTake(bool stock);
    bool PlayPass();
    bool PlayLayDown(std::uint8_t slot, bool knock);
    // Asked at each use, never in the constructor: the observer is often the
    // object that owns this flow and is not yet built when it is.
    bool Presents() const { return observer_.Presents(); }

    GameState& game_;
    MatchSide side_;
    MatchObserver& observer_;
    MovePlayer* player_ = nullptr;

    std::uint8_t busy_ = FLAG_YES;
    std::uint8_t startLatch_ = FLAG_NO;
    int owed_ = 0;
    std::uint64_t refused_ = 0;

    Stage stage_ = Stage::Waiting;
    Offer offer_ = Offer::Done;
    bool nameReceived_ = false;
    bool newMatchExpected_ = false;
    // The card the opponent took from the discard pile in its turn, 0 if none.
    CardCode opponentUpcard_ = kNoCard;

    // Messages this flow has sent, and (server) the client flow's messages
    // received: a resume's answer is compared only when they are equal.
    std::uint32_t sent_ = 0;
    std::uint32_t receivedFromClient_ = 0;
    std::uint32_t receivedFromServer_ = 0;
    std::uint32_t stateRequests_ = 0;  // client: asked and not yet answered
    std::vector<MatchStateMessage> restPoints_;
    ResumeChecks checks_;
};

// Whether each of the 52 cards lies in exactly one place (a hand, the stock,
// the discard pile, the knock pile) or, between hands, none is placed at all.
bool CardsEachOnce(const GameState& game);

}  // namespace gin
