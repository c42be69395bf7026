// Two match flows in one process, a game server and a client, with the
// frames between them held in queues until a test delivers them: the
// library's MemoryMatch, with what the tests record.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "cards/CardText.h"
#include "sides/MemorySide.h"

namespace gin::test {

// A side of the library's, with what the tests look at recorded.
struct PairSide : MemorySide {
    PairSide(const DeckTable& table, MatchSide side, GameFlavor flavor) : MemorySide(table, side, flavor) {
        strategy.SetPassPause(0);
    }

    std::vector<std::uint8_t> sent;          // kinds, in order
    std::vector<std::uint8_t> firstPlayers;  // nextHandFirst at each shuffle
    std::vector<std::uint8_t> winners;
    std::vector<std::size_t> matchEnds;  // firstPlayers.size() at each match end
    std::function<bool()> newMatch = [] { return true; };
    std::vector<Refusal> refusals;
    bool passShown = false;

    void Send() override {
        sent.push_back(out.Kind());
        MemorySide::Send();
    }
    void PassOffered(bool shown) override { passShown = shown; }
    void Shuffle(GameState& g) override {
        firstPlayers.push_back(g.nextHandFirst);
        MemorySide::Shuffle(g);
    }
    bool AskNewMatch(std::uint8_t winner) override {
        winners.push_back(winner);
        matchEnds.push_back(firstPlayers.size());
        return newMatch();
    }
    void Refused(std::uint8_t, Refusal why) override { refusals.push_back(why); }
};

struct MatchPair {
    explicit MatchPair(GameFlavor clientFlavor = GameFlavor::Bot)
        : server(table, MatchSide::Server, GameFlavor::Client),
          client(table, MatchSide::Client, clientFlavor),
          match(server, client) {
        server.game.players[0].name = "Anna";
        client.game.players[0].name = "Boris";
        // As two programs that can both resume after a lost link.
        server.resumeAgreed = client.resumeAgreed = true;
    }

    DeckTable table;
    PairSide server;
    PairSide client;
    MemoryMatch match;

    // The server's player chooses the variation, the client introduces
    // itself; after Deliver the first hand is dealt.
    void Start() {
        match.Start();
        Deliver();
    }

    // Hands every queued frame over, in turn, until nothing is left; `after`
    // runs after each one with the side that received it.
    void Deliver(const std::function<void(PairSide&, const NetFrame&)>& after = {}) {
        if (!after) {
            match.Deliver();
            return;
        }
        match.Deliver([&](MemorySide& side, const NetFrame& f) { after(static_cast<PairSide&>(side), f); });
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
