// The computer opponent's play: a greedy one-card choice that always keeps
// the ten cards with the fewest unmatched points, fed into the match flow
// (match/MatchFlow.h) as the moves a player at the table would make.
//
// Nothing here knows about sockets, timers or Qt. The outside world of a
// side is a BotIo, the match flow's observer: where to compose a frame, how
// to send it to the opponent, how to pause while the event loop goes on. The
// autoplayer gives it a NetLink and the real event loop; gin-sim gives it
// queues in memory or a simulated network.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "autoplayer/BotLevel.h"
#include "autoplayer/ChatReply.h"
#include "autoplayer/Expert.h"
#include "autoplayer/ExpertDecider.h"

#include "cards/GameState.h"
#include "match/MatchFlow.h"
#include "net/GameCodec.h"

namespace gin {

// The computer opponent's game record: the shared GameState of the
// computer's flavour.
struct BotGameState : GameState {
    explicit BotGameState(const DeckTable& table, GameFlavor flavor = GameFlavor::Bot)
        : GameState(flavor, table) {}
};

// The side's outside world is the match flow's observer.
using BotIo = MatchObserver;

inline constexpr std::uint32_t kPassPauseMs = 1000;
inline constexpr std::uint8_t kPlayMoveNext = 1;  // ChooseMove: PlayMove must follow
inline constexpr std::uint8_t kPassSent = 2;      // ChooseMove: it has sent a pass itself

class Strategy : public MovePlayer {
  public:
    // The decisions are carried out through `flow`, whose game is `state`.
    Strategy(BotGameState& state, MatchFlow& flow) : state_(state), flow_(flow) {}

    // Evaluates the position for the current phase and decides the move
    // (Decision()), the expert's too, before it returns. Returns
    // kPlayMoveNext, or kPassSent after it has passed itself.
    std::uint8_t ChooseMove();
    // Carries out the decision; after a draw it plays on.
    void PlayMove();
    const Move& Decision() const { return decision_; }
    // Entry i: the unmatched points of the last trial with slot i giving way.
    const std::uint8_t* TrialTable() const { return trial_; }
    // ChooseMove, then PlayMove when it asks for it: one whole turn. The
    // expert searches on the background (SetBackground): the turn goes on
    // from the event loop when the move is found, and only if the game is
    // still where the search started and the side has not stopped.
    void TakeTurn();
    void PlayTurn() override { TakeTurn(); }

    void SetPassPause(std::uint32_t ms) { passPauseMs_ = ms; }

    BotLevel Level() const { return level_; }
    void SetLevel(BotLevel level) { level_ = level; }
    // The expert's decisions draw their random numbers from this seed and
    // the number of decisions made since it was set.
    void SetSeed(std::uint64_t seed) {
        seed_ = seed;
        decisions_ = 0;
    }
    void SetExpertBudget(const ExpertBudget& budget) { budget_ = budget; }
    // Where the expert searches; null (the default): inside TakeTurn, as the
    // simulated platform wants it.
    void SetBackground(Background* background) { expert_.SetBackground(background); }
    // Drops a search that runs (the side closes): its move is never played.
    void Cancel() { expert_.Cancel(); }
    // A search runs whose move has not been played yet.
    bool Deciding() const { return expert_.Pending(); }
    const ExpertStats& Stats() const { return stats_; }

  private:
    // The trial table: the count with each of slots 0..9 exchanged for `card`.
    void TryEachSlot(CardCode card);
    void UpcardTest();
    void DiscardChoice();
    // The view and the seed of the expert's next decision.
    PlayerView ExpertView() const;
    std::uint64_t NextExpertSeed();
    // The expert's move, written as the decision.
    void TakeExpertMove(const Move& move);
    // With the decision made for `phase`: a pass of the upcard is sent after
    // its pause; anything else asks for PlayMove.
    std::uint8_t FollowDecision(std::uint8_t phase);

    BotGameState& state_;
    MatchFlow& flow_;
    Move decision_;  // a pass until the first choice: PlayMove then does nothing
    std::uint8_t trial_[kHandCards] = {};
    std::uint32_t passPauseMs_ = kPassPauseMs;
    BotLevel level_ = BotLevel::Standard;
    std::uint64_t seed_ = 1;
    std::uint64_t decisions_ = 0;
    ExpertBudget budget_;
    ExpertStats stats_;
    ExpertDecider expert_;  // last: a search still running is cancelled first
};

// The computer opponent's side of the match: the client's match flow with
// the strategy as its player.
class BotPlayer {
  public:
    BotPlayer(BotGameState& state, BotIo& io, MatchSide side = MatchSide::Client)
        : flow_(state, side, io), strategy_(state, flow_) {
        flow_.SetPlayer(&strategy_);
    }

    // Handles one delivered frame and releases it through the BotIo; when
    // the message makes it the computer's move, the whole turn is played
    // first. False when the message did not fit and changed nothing.
    bool HandleMessage(const NetFrame& in) { return flow_.Receive(in); }

    Strategy& GetStrategy() { return strategy_; }
    MatchFlow& Flow() { return flow_; }

  private:
    MatchFlow flow_;
    Strategy strategy_;
};

}  // namespace gin
