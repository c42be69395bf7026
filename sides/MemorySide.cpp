/*
 * Runs a match between two sides without a network. Sending copies the frame into the peer's
 * inbox, and Deliver hands the waiting frames over in turn. A reply made while a frame is being
 * handled therefore queues up instead of calling back into the other flow.
 */
#include "sides/MemorySide.h"

namespace gin {

MemorySide::MemorySide(const DeckTable& table, MatchSide side, GameFlavor flavor)
    : game(table, flavor), flow(game, side, *this), strategy(game, flow) {}

void MemorySide::PlayByStrategy() {
    strategy.SetPassPause(0);
    flow.SetPlayer(&strategy);
}

bool MemorySide::Receive(const NetFrame& frame) {
    ++received;
    return flow.Receive(frame);
}

bool MemorySide::ReceiveNext(NetFrame* delivered) {
    // A copy: the flow's reactions may send to this side again.
    const NetFrame frame = inbox.front();
    inbox.pop_front();
    Arriving(frame);
    const bool accepted = Receive(frame);
    if (delivered) *delivered = frame;
    return accepted;
}

void MemorySide::Send() {
    if (peer) peer->inbox.push_back(out);
}

MemoryMatch::MemoryMatch(MemorySide& s, MemorySide& c) : server(s), client(c) {
    server.peer = &client;
    client.peer = &server;
}

void MemoryMatch::Start() {
    server.flow.ChooseVariation();
    ComposePlayerName(client.out, client.game.players[0].name);
    client.Send();
}

std::uint64_t MemoryMatch::Deliver(const After& after, const std::function<bool()>& stop) {
    std::uint64_t count = 0;
    NetFrame frame;
    while (!Idle()) {
        for (MemorySide* side : {&server, &client}) {
            if (side->inbox.empty() || (stop && stop())) continue;
            side->ReceiveNext(after ? &frame : nullptr);
            ++count;
            if (after) after(*side, frame);
        }
        // A stop can leave frames waiting: both sides are then skipped and Idle stays false, so
        // without this break the loop would not end.
        if (stop && stop()) break;
    }
    return count;
}

}  // namespace gin
