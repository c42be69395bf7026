#pragma once
// Test helpers for NetLinks over real sockets, driven by Qt's event loop.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "net/NetLink.h"
#include "platform/qt/QtPlatform.h"

namespace gin::test {

// Runs Qt's events until `done` holds or `ms` have passed; returns `done()`.
inline bool PumpUntil(const std::function<bool()>& done, int ms) {
    qt::QtEventLoop loop;
    for (int waited = 0; waited < ms && !done(); waited += 5) loop.PumpWait(5);
    return done();
}

// What a NetLink reports to its program: every notice, and every frame it
// delivers, moving the next-delivery number on after each as both programs do.
struct Heard {
    void Listen(NetLink& link) {
        link.SetNotify([this, &link](NotifyCode code) {
            events.push_back(code);
            if (code == NOTIFY_FRAME) {
                frames.push_back(link.Incoming());
                link.AdvanceDelivery();
            }
        });
    }
    size_t Count(NotifyCode code) const { return size_t(std::count(events.begin(), events.end(), code)); }

    std::vector<NotifyCode> events;
    std::vector<NetFrame> frames;
};

// Over a joined pair of sides (each a Heard with its `link`): the server sends
// a deal reliably and the client a chat line, each arrives once, then the
// client leaves and the server is closed by its quit.
template <class Side>
void ExchangeAndQuit(Side& server, Side& client, int ms) {
    server.link.Outgoing().SetKind(2);
    server.link.Outgoing().WriteText(1, "deal");
    server.link.SendReliable(1);
    client.link.SendChat("hello");
    ASSERT_TRUE(PumpUntil([&] { return client.frames.size() == 1 && server.frames.size() == 1; }, ms));
    EXPECT_EQ(client.frames[0].ReadText(1), "deal");
    EXPECT_EQ(server.frames[0].Kind(), FRAME_CHAT);
    EXPECT_EQ(server.frames[0].ReadText(1), "hello");
    client.link.Leave();
    ASSERT_TRUE(PumpUntil([&] { return server.Count(NOTIFY_CLOSED) == 1; }, ms));
    EXPECT_EQ(server.link.Incoming().Kind(), FRAME_QUIT);
}

}  // namespace gin::test
