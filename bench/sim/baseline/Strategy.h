// The baseline of the gin-sim benchmark: this file as it was before the one
// match flow (the simulator with its own server side, the computer
// opponent's own message handling, the codec on plain byte arrays), in a
// namespace of its own. Nothing but bench/sim builds it.
// The computer opponent's play: a greedy one-card choice that always keeps
// the ten cards with the fewest unmatched points, and the handling of the
// opponent's game messages that keeps its copy of the match in step.
//
// Nothing here knows about sockets, timers or Qt. The outside world of a
// side is a BotIo: where to compose a frame, how to send it to the
// opponent, and how to pause while the event loop goes on. The autoplayer
// gives it a NetLink and the real event loop; gin-sim gives it queues in
// memory or a simulated network.
#pragma once

#include <cstdint>
#include <string>

#include "bench/sim/baseline/GameCodec.h"
#include "cards/GameState.h"

namespace gin::baseline {

// The computer opponent's game record: the shared GameState and, at its
// end, the two parts of the command line and the table of trial results.
struct BotGameState : GameState {
    explicit BotGameState(const DeckTable& table, GameFlavor flavor = GameFlavor::Bot)
        : GameState(flavor, table) {}
    std::string serverHost;
    std::string modeWord;
    std::uint8_t trialTable[kHandCards] = {};  // entry i: unmatched points when slot i gives way
};

class BotIo {
  public:
    virtual ~BotIo() = default;
    // The frame to compose before Send.
    virtual FrameBuffer& Outgoing() = 0;
    // Sends the composed frame to the opponent. Its result is not looked at.
    virtual void Send() = 0;
    // A pause of play; timers and link events go on meanwhile.
    virtual void PumpWait(std::uint32_t ms) = 0;
    // True once the program is ending: a turn in progress stops where it is.
    virtual bool Stopped() const { return false; }
    // Observation points for simulations and tests: the own move just sent
    // has been applied to the game; a received move has been applied, before
    // any reaction to it.
    virtual void OwnMoveApplied() {}
    virtual void OpponentMoveApplied() {}
};

inline constexpr std::uint32_t kPassPauseMs = 1000;
inline constexpr std::uint8_t kPlayMoveNext = 1;  // ChooseMove: PlayMove must follow
inline constexpr std::uint8_t kPassSent = 2;      // ChooseMove: it has sent a pass itself

class Strategy {
  public:
    // On the game server the knock's scoring also chooses who plays first in
    // the next hand, and the end of the hand is left to the caller
    // (TakeHandEnd); the computer opponent ends the hand itself.
    Strategy(BotGameState& state, BotIo& io, bool onGameServer = false)
        : state_(state), io_(io), onGameServer_(onGameServer) {}

    // Evaluates the position for the current phase and writes the decision
    // into the hit fields. Returns kPlayMoveNext, or kPassSent.
    std::uint8_t ChooseMove();
    // Carries out the decision in the hit fields; after a draw it plays on.
    void PlayMove();
    // ChooseMove, then PlayMove when it asks for it: one whole turn.
    void TakeTurn();

    void SetPassPause(std::uint32_t ms) { passPauseMs_ = ms; }

    // Game server only: whether the last turn ended the hand with an own
    // knock, and the match result of that knock. Reading clears it.
    bool TakeHandEnd(std::uint8_t& matchResult);

  private:
    void UpcardTest();
    void DiscardChoice();
    void Decide(std::uint8_t pile, bool cardGoes, std::uint8_t slot);
    void EndOwnHand(std::uint8_t matchResult);

    BotGameState& state_;
    BotIo& io_;
    bool onGameServer_;
    std::uint32_t passPauseMs_ = kPassPauseMs;
    bool handEnded_ = false;
    std::uint8_t handResult_ = kMatchGoesOn;
};

// The computer opponent's side of every game message except chat: applies
// the opponent's move to the copy of the match and, when the message makes
// it the computer's move, plays the whole turn.
class BotPlayer {
  public:
    BotPlayer(BotGameState& state, BotIo& io) : state_(state), io_(io), strategy_(state, io) {}

    // Handles one delivered frame (chat excluded). Kinds without an action
    // are accepted and do nothing. Returns false when the message was
    // malformed or does not fit the copy of the match (a slot that holds no
    // card, a take from an empty pile); such a message changes nothing.
    bool HandleMessage(const FrameBuffer& in);

    Strategy& GetStrategy() { return strategy_; }

  private:
    bool ApplyHandMove(const FrameBuffer& in, bool knock);

    BotGameState& state_;
    BotIo& io_;
    Strategy strategy_;
};

// The chat line the computer opponent answers every chat message with.
std::string ChatReplyLine(const std::string& playerName);
// The maker's home page, named in the chat reply; the same address as the
// client's default HomePage setting.
inline constexpr const char* kHomePageAddress = "https://velmora.example/crestwell/";

}  // namespace gin::baseline
