// Two match flows in one process, a game server and a client, with the
// frames between them held in queues until a test delivers them.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "autoplayer/Strategy.h"
#include "cards/CardText.h"
#include "match/MatchFlow.h"

namespace gin::test {

struct PairSide : MatchObserver {
    PairSide(const DeckTable& table, MatchSide side, GameFlavor flavor)
        : game(table, flavor), flow(game, side, *this), strategy(game, flow) {
        strategy.SetPassPause(0);
    }

    BotGameState game;
    MatchFlow flow;
    Strategy strategy;
    std::deque<NetFrame>* peerInbox = nullptr;
    std::deque<NetFrame> inbox;
    NetFrame out;

    std::vector<std::uint8_t> sent;  // kinds, in order
    int holds = 0;
    int advances = 0;
    int received = 0;
    std::uint32_t seed = 1;
    std::uint8_t maxKnock = 10;
    std::int32_t playTo = 100;
    std::vector<std::uint8_t> firstPlayers;  // nextHandFirst at each shuffle
    std::vector<std::uint8_t> winners;
    std::vector<std::size_t> matchEnds;  // firstPlayers.size() at each match end
    std::function<bool()> newMatch = [] { return true; };
    std::vector<Refusal> refusals;
    bool passShown = false;

    NetFrame& Outgoing() override { return out; }
    void Send() override {
        sent.push_back(out.Kind());
        if (peerInbox) peerInbox->push_back(out);
    }
    void HoldDelivery() override { ++holds; }
    void AdvanceDelivery() override { ++advances; }
    void PassOffered(bool shown) override { passShown = shown; }
    void ChooseVariation(std::uint8_t& k, std::int32_t& p) override {
        k = maxKnock;
        p = playTo;
    }
    void Shuffle(GameState& g) override {
        firstPlayers.push_back(g.nextHandFirst);
        g.ShuffleWithSeed(seed++);
    }
    bool AskNewMatch(std::uint8_t winner) override {
        winners.push_back(winner);
        matchEnds.push_back(firstPlayers.size());
        return newMatch();
    }
    void Refused(std::uint8_t, Refusal why) override { refusals.push_back(why); }

    // Frames this side has finished with: every delivered one once, the
    // holds of its own sequences paid back.
    int Released() const { return advances - holds; }

    bool Receive(const NetFrame& f) {
        ++received;
        return flow.Receive(f);
    }
};

struct MatchPair {
    explicit MatchPair(GameFlavor clientFlavor = GameFlavor::Bot)
        : server(table, MatchSide::Server, GameFlavor::Client),
          client(table, MatchSide::Client, clientFlavor) {
        server.peerInbox = &client.inbox;
        client.peerInbox = &server.inbox;
        server.game.players[0].name = "Anna";
        client.game.players[0].name = "Boris";
    }

    DeckTable table;
    PairSide server;
    PairSide client;

    // The server's player chooses the variation, the client introduces
    // itself; after Deliver the first hand is dealt.
    void Start() {
        server.flow.ChooseVariation();
        ComposePlayerName(client.out, client.game.players[0].name);
        client.Send();
        Deliver();
    }

    // Hands every queued frame over, in turn, until nothing is left; `after`
    // runs after each one with the side that received it.
    void Deliver(const std::function<void(PairSide&, const NetFrame&)>& after = {}) {
        while (!server.inbox.empty() || !client.inbox.empty()) {
            for (PairSide* side : {&server, &client}) {
                while (!side->inbox.empty()) {
                    const NetFrame f = side->inbox.front();
                    side->inbox.pop_front();
                    side->Receive(f);
                    if (after) after(*side, f);
                }
            }
        }
    }

    // The side that has the first offer of the upcard in this hand.
    PairSide& First() { return server.game.nextHandFirst == 0 ? server : client; }
    PairSide& Second() { return server.game.nextHandFirst == 0 ? client : server; }
};

// Everything of one side's copy that a message could change.
inline std::string StateText(const GameState& g) {
    std::string out;
    for (int p = 0; p < 2; ++p) {
        out += "hand" + std::to_string(p) + ":";
        for (const HandSlot& s : g.players[p].slots)
            out += s.present == FLAG_YES ? " " + CardName(s.card) : std::string(" --");
        out += " score " + std::to_string(g.players[p].score) + " name " + g.players[p].name + "\n";
    }
    out += "stock:";
    for (CardCode c : g.stock) out += " " + CardName(c);
    out += "\ndiscard:";
    for (CardCode c : g.discardPile) out += " " + CardName(c);
    for (int pile = 0; pile < 3; ++pile)
        out += "\npile" + std::to_string(pile) + " " + std::to_string(g.piles[pile].present) + " " +
               std::to_string(g.piles[pile].card);
    out += "\nphase " + std::to_string(g.phase) + " first " + std::to_string(g.nextHandFirst) + " knock " +
           std::to_string(g.maxKnock) + " to " + std::to_string(g.playTo) + "\n";
    return out;
}

}  // namespace gin::test
