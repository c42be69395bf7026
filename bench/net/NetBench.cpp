// Transport speed: reliable frames per second through two NetLinks (in
// simulation and on loopback), the time from SendReliable to the
// acknowledgement on loopback, and the CPU an idle link costs.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEventLoop>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "FrameBatch.h"
#include "net/NetLink.h"
#include "platform/qt/QtPlatform.h"
#include "platform/sim/SimWorld.h"

namespace {

using namespace gin;

// --- Simulation -----------------------------------------------------------

void SimReliableFrames(benchmark::State& state) {
    sim::SimWorld world(1);
    sim::SimEndpoint a(world, "10.0.0.1"), b(world, "10.0.0.2");
    NetLink server(a.platform), client(b.platform);
    uint64_t delivered = 0;
    client.SetNotify([&](NotifyCode code) {
        if (code == NOTIFY_FRAME) {
            ++delivered;
            client.AdvanceDelivery();
        }
    });
    server.Connect(1, "", CONNECT_SERVE, kGameType);
    client.Connect(1, "10.0.0.1", CONNECT_JOIN, kGameType);
    world.RunFor(10);
    uint64_t sent = 0;
    for (auto _ : state) {
        // Keep a few frames queued; one frame per iteration.
        while (server.SendQueueSize(1) < 4) {
            server.Outgoing().SetKind(1);
            server.SendReliable(1);
            ++sent;
        }
        uint64_t want = delivered + 1;
        world.RunUntil([&] { return delivered >= want; }, 1000000);
    }
    state.SetItemsProcessed(int64_t(delivered));
    state.counters["virtual_s"] = double(world.NowMs()) / 1000.0;
}
BENCHMARK(SimReliableFrames);

// --- Loopback -------------------------------------------------------------

qt::QtPlatform& Real() {
    static qt::QtPlatform platform;
    return platform;
}

// Serves events until `done`, sleeping in the event loop between them
// (`done` only changes inside an event).
void Until(const std::function<bool()>& done) {
    while (!done()) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

struct LoopbackPair {
    NetLink server{Real().platform, NetPorts{0, 0}};
    std::unique_ptr<NetLink> client;
    uint64_t delivered = 0;
    LoopbackPair() {
        server.Connect(1, "", CONNECT_SERVE, kGameType);
        client = std::make_unique<NetLink>(Real().platform, NetPorts{server.LocalPort(), 0});
        client->SetNotify([this](NotifyCode code) {
            if (code == NOTIFY_FRAME) {
                ++delivered;
                client->AdvanceDelivery();
            }
        });
        client->Connect(1, "127.0.0.1", CONNECT_JOIN, kGameType);
        Until([this] { return client->GetRole() == ROLE_CLIENT; });
    }
    void Send() {
        server.Outgoing().SetKind(1);
        server.SendReliable(1);
    }
    void Drain(uint64_t sentTotal) {
        Until([&] { return server.SendQueueSize(1) == 0 && delivered == sentTotal; });
    }
};

// Acknowledged frames per second, in batches that fit the receiver's queue;
// delivery to the application (paced by its 100 ms poll) is not timed.
void LoopbackAcknowledgedFrames(benchmark::State& state) {
    LoopbackPair pair;
    uint64_t sent = 0;
    for (auto _ : state) {
        for (size_t i = 0; i < kDeliveryQueueCap; ++i, ++sent) pair.Send();
        Until([&] { return pair.server.SendQueueSize(1) == 0; });
        state.PauseTiming();
        pair.Drain(sent);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(sent));
}
BENCHMARK(LoopbackAcknowledgedFrames)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(20);

// Frames handed to the application per second, end to end.
void LoopbackDeliveredFrames(benchmark::State& state) {
    LoopbackPair pair;
    uint64_t sent = 0;
    for (auto _ : state) {
        for (size_t i = 0; i < kDeliveryQueueCap; ++i, ++sent) pair.Send();
        pair.Drain(sent);
    }
    state.SetItemsProcessed(int64_t(sent));
}
BENCHMARK(LoopbackDeliveredFrames)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// From SendReliable to the acknowledgement.
void LoopbackAckLatency(benchmark::State& state) {
    LoopbackPair pair;
    uint64_t sent = 0;
    for (auto _ : state) {
        pair.Send();
        ++sent;
        Until([&] { return pair.server.SendQueueSize(1) == 0; });
        if (sent % 32 == 0) {  // keep the receiver's queue from filling
            state.PauseTiming();
            pair.Drain(sent);
            state.ResumeTiming();
        }
    }
}
BENCHMARK(LoopbackAckLatency)->UseRealTime()->Unit(benchmark::kMicrosecond)->Iterations(640);

// An idle, connected pair for 200 ms per iteration: the CPU column should
// stay near zero.
void LoopbackIdleLink(benchmark::State& state) {
    LoopbackPair pair;
    for (auto _ : state) Real().loop.PumpWait(200);
}
BENCHMARK(LoopbackIdleLink)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// Sends echo requests to 127.0.0.1:port at `perSecond` from one socket on
// its own thread, in batches every millisecond, until stopped.
class EchoFlood {
  public:
    EchoFlood(uint16_t port, uint32_t perSecond) {
        if (perSecond == 0) return;
        fd_ = socket(AF_INET, SOCK_DGRAM, 0);
        thread_ = std::thread([this, port, perSecond] { Run(port, perSecond); });
    }
    ~EchoFlood() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        if (fd_ >= 0) close(fd_);
    }
    uint64_t Sent() const { return sent_; }

  private:
    void Run(uint16_t port, uint32_t perSecond) {
        NetFrame echo;
        echo.SetKind(FRAME_ECHO);
        FrameBatch batch(port, echo);
        const auto start = std::chrono::steady_clock::now();
        while (!stop_) {
            const double elapsed =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            const uint64_t due = uint64_t(elapsed * perSecond);
            if (sent_ >= due) {
                std::this_thread::sleep_for(std::chrono::microseconds(200));
                continue;
            }
            const int done = batch.Send(fd_, due - sent_);
            if (done > 0) sent_ += uint64_t(done);
        }
    }

    int fd_ = -1;
    std::atomic<bool> stop_{false};
    std::atomic<uint64_t> sent_{0};
    std::thread thread_;
};

// Game moves per second while the client side (as the computer opponent
// would be) is flooded with echo requests from one source: each side
// answers every delivered move with its own, as two players do. Arguments:
// echo requests per second, and 1 with the echo limits (as built), 0
// without them (every request answered, as before the limits).
void LoopbackMovesUnderEchoFlood(benchmark::State& state) {
    const uint32_t rate = uint32_t(state.range(0));
    const bool limited = state.range(1) != 0;
    LoopbackPair pair;
    if (!limited) pair.client->SetEchoLimits(EchoLimits{0, 0});
    uint64_t moves = 0;
    auto reply = [&moves](NetLink& link, uint8_t slot) {
        return [&moves, &link, slot](NotifyCode code) {
            if (code != NOTIFY_FRAME) return;
            ++moves;
            link.AdvanceDelivery();
            link.Outgoing().SetKind(6);
            link.SendReliable(slot);
        };
    };
    pair.server.SetNotify(reply(pair.server, 1));
    pair.client->SetNotify(reply(*pair.client, 0));
    EchoFlood flood(pair.client->LocalPort(), rate);
    Real().loop.PumpWait(300);  // the flood runs at its rate
    pair.Send();
    const uint64_t before = moves;
    const uint64_t answeredBefore = pair.client->EchoesAnswered();
    const uint64_t floodBefore = flood.Sent();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) Real().loop.PumpWait(1000);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.counters["moves_per_s"] = double(moves - before) / seconds;
    state.counters["echo_sent_per_s"] = double(flood.Sent() - floodBefore) / seconds;
    state.counters["echo_answered_per_s"] = double(pair.client->EchoesAnswered() - answeredBefore) / seconds;
    // Let the last move settle so that the next run starts on a quiet pair.
    pair.server.SetNotify(nullptr);
    pair.client->SetNotify(nullptr);
}
BENCHMARK(LoopbackMovesUnderEchoFlood)
    ->Args({0, 1})
    ->Args({200000, 1})
    ->Args({200000, 0})
    ->ArgNames({"echo_per_s", "limited"})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
