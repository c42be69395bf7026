#pragma once
// Test helpers: NetLinks and scripted raw peers on a simulated network.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "net/NetLink.h"
#include "platform/sim/SimWorld.h"

namespace gin::test {

// A NetLink on its own simulated host that records what it reports. By
// default it moves the next-delivery number on after every delivered frame,
// as both programs do.
struct Side {
    Side(sim::SimWorld& world, const std::string& address, NetPorts ports = {})
        : endpoint(world, address), link(endpoint.platform, ports) {
        link.SetNotify([this](NotifyCode code) {
            events.push_back(code);
            times.push_back(endpoint.platform.clock.NowMs());
            if (code == NOTIFY_FRAME || (code == NOTIFY_CLOSED && link.Incoming().Kind() == FRAME_QUIT))
                frames.push_back(link.Incoming());
            if (code == NOTIFY_FRAME && autoAdvance) link.AdvanceDelivery();
            if (onNotify) onNotify(code);
        });
    }
    size_t Count(NotifyCode code) const {
        size_t n = 0;
        for (NotifyCode c : events) n += c == code;
        return n;
    }
    // Composes a frame of `kind` with `fill` in byte 1 and sends it reliably
    // to the peer.
    void Send(uint8_t kind, uint8_t fill = 0) {
        link.Outgoing().SetKind(kind);
        link.Outgoing().Set(1, fill);
        link.SendReliable(link.GetRole() == ROLE_SERVER ? 1 : 0);
    }

    sim::SimEndpoint endpoint;
    NetLink link;
    std::vector<NotifyCode> events;
    std::vector<uint64_t> times;
    std::vector<NetFrame> frames;
    bool autoAdvance = true;
    std::function<void(NotifyCode)> onNotify;
};

// A bare socket that plays a scripted peer (a silent server, a stranger, a
// matchmaker) and records every datagram it gets.
struct RawPeer {
    struct Got {
        uint64_t time;
        NetFrame frame;
        std::string from;
        uint16_t port;
    };

    RawPeer(sim::SimWorld& w, const std::string& address, uint16_t port = 0)
        : world(w), host(w, address), socket(host.CreateUdpSocket()) {
        socket->Bind(port);
        socket->SetReadyHandler([this] {
            while (socket->HasPending()) {
                Got g{world.NowMs(), {}, {}, 0};
                if (socket->ReceiveFrom(g.frame.Raw().data(), kFrameSize, g.from, g.port) ==
                    long(kFrameSize)) {
                    got.push_back(g);
                    if (onReceive) onReceive(got.back());
                }
            }
        });
    }
    uint16_t Port() const { return socket->LocalPort(); }
    const std::string& Address() const { return host.Address(); }
    void Send(const NetFrame& frame, const std::string& to, uint16_t port) {
        socket->SendTo(frame.Raw().data(), kFrameSize, to, port);
    }
    void SendKind(uint8_t kind, const std::string& to, uint16_t port, uint8_t byte1 = 0) {
        NetFrame f;
        f.SetKind(kind);
        f.Set(1, byte1);
        Send(f, to, port);
    }
    std::vector<Got> Of(uint8_t kind) const {
        std::vector<Got> out;
        for (const Got& g : got)
            if (g.frame.Kind() == kind) out.push_back(g);
        return out;
    }

    sim::SimWorld& world;
    sim::SimHost host;
    std::unique_ptr<UdpSocket> socket;
    std::vector<Got> got;
    std::function<void(const Got&)> onReceive;
};

// A link of zero delay, so that times in tests are exact.
inline sim::LinkParams Instant() {
    sim::LinkParams p;
    p.delayMs = 0;
    return p;
}

}  // namespace gin::test
