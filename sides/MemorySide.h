// One side of a match held in memory: its game record, its match flow, the
// strategy that can play for it, the frames waiting for it and the counts of
// its delivery gate. gin-sim, the match tests, the game layer's fuzz target
// and the computer opponent's process test run their sides on it; two of
// them wired together make a MemoryMatch.
//
// A side that talks through something else (a NetLink) overrides Outgoing,
// Send and the gate; everything else stays.
#pragma once

#include <cstdint>
#include <functional>

#include "autoplayer/Strategy.h"
#include "cards/GameState.h"
#include "match/MatchFlow.h"
#include "net/NetFrame.h"
#include "sides/Fifo.h"

namespace gin {

class MemorySide : public MatchObserver {
  public:
    MemorySide(const DeckTable& table, MatchSide side, GameFlavor flavor);
    MemorySide(const MemorySide&) = delete;
    MemorySide& operator=(const MemorySide&) = delete;

    BotGameState game;
    MatchFlow flow;
    Strategy strategy;  // the side's player once PlayByStrategy is called

    // Frames sent to this side and not yet delivered, oldest first; Send
    // puts the outgoing frame into the peer's.
    Fifo<NetFrame> inbox;
    MemorySide* peer = nullptr;
    NetFrame out;

    // The delivery gate: holds of the side's own sequences, advances, and
    // frames handed to the flow.
    int holds = 0;
    int advances = 0;
    int received = 0;
    // Frames the side has finished with: every delivered one once, the
    // holds of its own sequences paid back.
    int Released() const { return advances - holds; }

    // The game server's choice of variation, and the seed of the next
    // shuffle (each shuffle takes the next number).
    std::uint8_t maxKnock = 10;
    std::int32_t playTo = 100;
    std::uint32_t seed = 1;
    // Whether the side shows a table (the flow then keeps the marks too).
    bool presents = false;
    // Whether the side's link agreed to resume (a side in memory has none:
    // the test or tool says).
    bool resumeAgreed = false;

    // The strategy plays the side's moves, without its pause before a pass.
    void PlayByStrategy();

    // Hands one frame to the flow; false when it was refused.
    bool Receive(const NetFrame& frame);
    // The oldest waiting frame, through Arriving and Receive; `delivered`
    // gets a copy of it when given.
    bool ReceiveNext(NetFrame* delivered = nullptr);
    // Called just before a waiting frame is handed to the flow.
    virtual void Arriving(const NetFrame& /*frame*/) {}

    // MatchObserver
    NetFrame& Outgoing() override { return out; }
    void Send() override;
    void HoldDelivery() override { ++holds; }
    void AdvanceDelivery() override { ++advances; }
    bool Presents() const override { return presents; }
    bool ResumeAgreed() const override { return resumeAgreed; }
    void ChooseVariation(std::uint8_t& k, std::int32_t& p) override {
        k = maxKnock;
        p = playTo;
    }
    void Shuffle(GameState& g) override { g.ShuffleWithSeed(seed++); }
};

// A game server and a client in one process, the frames between them held
// in their inboxes until Deliver hands them over.
class MemoryMatch {
  public:
    MemoryMatch(MemorySide& server, MemorySide& client);

    MemorySide& server;
    MemorySide& client;

    // The server's player chooses the variation and the client introduces
    // itself; after Deliver the first hand is dealt.
    void Start();

    // Frames in turn, one from each side's inbox, until both are empty or
    // `stop` says so; `after` runs after each with the side that received it.
    // Returns the number of frames delivered.
    using After = std::function<void(MemorySide& receiver, const NetFrame& frame)>;
    std::uint64_t Deliver(const After& after = {}, const std::function<bool()>& stop = {});

    bool Idle() const { return server.inbox.empty() && client.inbox.empty(); }
};

}  // namespace gin
