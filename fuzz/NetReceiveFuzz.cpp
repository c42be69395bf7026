// libFuzzer target: arbitrary datagrams, from peers and from strangers, fed
// to a NetLink in every role and state, mixed with the passing of time and
// with what the application does.
//
// Input: byte 0 picks the starting state (its top bit: both sides can
// resume after a lost link); then records, each led by an operation byte:
//   0  a frame: source, kind, sequence (4 bytes), 8 payload bytes; 350 bytes
//   1  raw bytes: source, length (2 bytes, up to 400), the bytes
//   2  time passes: 100 ms times the next byte
//   3  the application acts: the next byte says how
//   4  a failed read
//   5  the path between the two hosts is cut, or comes back
//   6  one side gives up waiting (the next byte says which)
// Checked on the way: no memory fault (sanitizers), and the transport's own
// promises: frames are delivered in order through the gate, the delivery
// queue and the poll timers stay within their caps.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "net/NetLink.h"
#include "platform/sim/SimWorld.h"

namespace {

using namespace gin;

constexpr const char* kSelf = "10.0.0.2";
constexpr const char* kPeer = "10.0.0.1";
constexpr const char* kMatchmaker = "10.0.0.100";
constexpr const char* kProbed = "10.0.0.5";

struct Reader {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    bool More() const { return at < size; }
    uint8_t Byte() { return at < size ? data[at++] : 0; }
    uint32_t U32() {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= uint32_t(Byte()) << (8 * i);
        return v;
    }
};

void Check(bool ok) {
    if (!ok) __builtin_trap();
}

struct Source {
    const char* address;
    uint16_t port;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Reader in{data, size};
    sim::SimWorld world(1);
    sim::LinkParams instant;
    instant.delayMs = 0;
    world.SetDefaultLink(instant);
    sim::SimEndpoint self(world, kSelf);
    sim::SimEndpoint peerHost(world, kPeer);

    int answer = 0;
    self.http.SetHandler([&answer](const std::string&) -> std::optional<std::string> {
        static const char* answers[] = {"Client/10.0.0.5/4000/1", "Server", "", "Client/10.0.0.5/4000/a&b/c",
                                        "Client/10.0.0.5"};
        int i = answer++ % 6;
        if (i == 5) return std::nullopt;
        return std::string(answers[i]);
    });

    NetLink link(self.platform);
    link.SetAttemptLimit(3);
    link.SetResendInterval(1000);
    bool hold = false;
    uint32_t delivered = 0;
    link.SetNotify([&](NotifyCode code) {
        Check(code <= NOTIFY_CLIENT_JOINED);
        if (code == NOTIFY_FRAME) {
            // Only the frame the application let through comes.
            Check(link.Incoming().Sequence() == link.NextDelivery());
            ++delivered;
            if (!hold) link.AdvanceDelivery();
        }
    });

    // A peer NetLink for the states that need a real partner.
    NetLink peer(peerHost.platform);
    peer.SetNotify([&peer](NotifyCode code) {
        if (code == NOTIFY_FRAME) peer.AdvanceDelivery();
    });

    const uint8_t start = in.Byte();
    if (start & 0x80) {
        link.SetResumeGrace(5000);
        peer.SetResumeGrace(5000);
    }
    uint16_t peerPort = 8000;
    bool cut = false;
    switch (start % 7) {
        case 0:  // a server waiting for its client
            link.Connect(1, "", CONNECT_SERVE, kGameType);
            break;
        case 1:  // a server with its client
            link.Connect(1, "", CONNECT_SERVE, kGameType);
            peer.SetPorts(NetPorts{8000, 8100});
            peer.Connect(1, kSelf, CONNECT_JOIN, kGameType);
            world.RunFor(1);
            peerPort = peer.LocalPort();
            break;
        case 2:  // a client whose join is on its way
            link.Connect(1, kPeer, CONNECT_JOIN, kGameType);
            break;
        case 3:  // a connected client that holds delivery
            hold = true;
            [[fallthrough]];
        case 4:  // a connected client
            peer.Connect(1, "", CONNECT_SERVE, kGameType);
            link.Connect(1, kPeer, CONNECT_JOIN, kGameType);
            world.RunFor(1);
            break;
        case 5:  // looking up through the matchmaker
            link.Connect(1, kMatchmaker, CONNECT_LOOKUP, kGameType);
            break;
        case 6:  // looking up through the dispatcher, a probe out
            link.Connect(1, "http://lobby/gin", CONNECT_LOOKUP, kGameType);
            break;
    }

    const Source sources[] = {{kPeer, peerPort}, {kPeer, 8000},       {kMatchmaker, 8100},
                              {kProbed, 4000},   {"10.0.0.77", 1234}, {kPeer, 8100}};
    const uint16_t selfPort = link.LocalPort();

    for (int steps = 0; in.More() && steps < 2000; ++steps) {
        switch (in.Byte() % 7) {
            case 0: {
                const Source& s = sources[in.Byte() % 6];
                NetFrame f;
                f.SetKind(in.Byte());
                f.SetSequence(in.U32());
                for (size_t i = 1; i <= 8; ++i) f.Set(i, in.Byte());
                world.Inject(kSelf, selfPort, s.address, s.port, {f.Raw().begin(), f.Raw().end()});
                break;
            }
            case 1: {
                const Source& s = sources[in.Byte() % 6];
                size_t length = (size_t(in.Byte()) | size_t(in.Byte()) << 8) % 401;
                std::vector<uint8_t> bytes(length);
                for (uint8_t& b : bytes) b = in.Byte();
                world.Inject(kSelf, selfPort, s.address, s.port, std::move(bytes));
                break;
            }
            case 2:
                world.RunFor(uint64_t(in.Byte()) * 100);
                break;
            case 3: {
                uint8_t act = in.Byte();
                uint8_t slot = link.GetRole() == ROLE_SERVER ? 1 : 0;
                switch (act % 8) {
                    case 0:
                        link.Outgoing().SetKind(uint8_t(1 + act % 9));
                        link.SendReliable(slot);
                        break;
                    case 1:
                        link.SendChat(std::string(act, 'c'));
                        break;
                    case 2:
                        link.AdvanceDelivery();
                        break;
                    case 3:
                        link.HoldDelivery();
                        break;
                    case 4:
                        hold = !hold;
                        break;
                    case 5:
                        link.Leave();
                        break;
                    case 6:
                        link.SendReliable(act);
                        break;  // any slot number
                    case 7:
                        link.SetAttemptLimit(act % 5);
                        link.SetResendInterval(100u * (act % 7));
                        break;
                }
                break;
            }
            case 4:
                world.InjectReadError(kSelf, selfPort);
                break;
            case 5: {
                cut = !cut;
                sim::LinkParams path = instant;
                if (cut) path.loss = 1.0;
                world.SetLink(kSelf, kPeer, path);
                world.SetLink(kPeer, kSelf, path);
                break;
            }
            case 6:
                if (in.Byte() & 1)
                    link.GiveUp();
                else
                    peer.GiveUp();
                break;
        }
        world.RunFor(0);
        Check(link.DeliveryQueueSize() <= kDeliveryQueueCap);
        Check(link.PollTimerCount() <= kMaxPollTimers);
        // Only a session both sides agreed on is ever suspended.
        Check(!link.Suspended() || (link.ResumeAgreed() && !link.LinkLost()));
    }
    world.RunFor(20000);
    Check(link.PollTimerCount() <= kMaxPollTimers);
    return 0;
}
