// Transport speed: reliable frames per second through two NetLinks (in
// simulation and on loopback), the time from SendReliable to the
// acknowledgement on loopback, and the CPU an idle link costs.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEventLoop>

#include <functional>
#include <memory>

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

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
