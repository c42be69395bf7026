// A scripted game server for the tests of the computer opponent on loopback.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "net/NetLink.h"
#include "sides/MemorySide.h"

namespace gin {

// A game server that runs gin's own match flow with the greedy strategy for
// its player (the library's side, talking through a NetLink): the flow
// checks each move of the computer against its copy of the match, and a
// refused message is a fault.
class ScriptedServer : public MemorySide {
  public:
    explicit ScriptedServer(NetLink& link)
        : MemorySide(table_, MatchSide::Server, GameFlavor::Client), link_(link) {
        game.players[0].name = "Host";
        seed = 2024;
        PlayByStrategy();
    }

    NetFrame& Outgoing() override { return link_.Outgoing(); }
    void Send() override { link_.SendReliable(1); }
    void HoldDelivery() override { link_.HoldDelivery(); }
    void AdvanceDelivery() override { link_.AdvanceDelivery(); }
    bool ResumeAgreed() const override { return link_.ResumeAgreed(); }
    void HandScored(bool, std::uint8_t) override { ++hands; }
    bool AskNewMatch(std::uint8_t winner) override {
        matchWinner = winner;
        return false;
    }
    void ChatReceived(const std::string& text) override {
        chats.push_back(text);
        if (onChat) onChat(text);
    }
    void Refused(std::uint8_t kind, Refusal why) override {
        fault = "refused a message of kind " + std::to_string(kind) + ": " + RefusalText(why);
    }

    std::string fault;
    int hands = 0;
    int matchWinner = -1;
    bool newMatchAsked = false;
    std::string opponentName;
    std::vector<std::string> chats;  // every chat line received
    std::function<void(const std::string&)> onChat;
    int movesReceived = 0;  // the opponent's moves applied
    void OpponentMoveApplied() override { ++movesReceived; }

    // The server's player has chosen the options; the hand starts with the
    // computer's name.
    void Start() { flow.ChooseVariation(); }

    void OnNotify(NotifyCode code) {
        if (code == NOTIFY_CLOSED) fault = "link closed";
        if (code != NOTIFY_FRAME) return;
        const NetFrame in = link_.Incoming();
        if (in.Kind() == MSG_NEW_MATCH) newMatchAsked = matchWinner >= 0;
        Receive(in);
        opponentName = game.players[1].name;
    }

  private:
    static inline const DeckTable table_;
    NetLink& link_;
};

}  // namespace gin
