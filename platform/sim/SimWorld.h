#pragma once
// Deterministic simulation of time and of a UDP network, for tests.
//
// One SimWorld holds a virtual clock, every timer and every datagram in
// flight, ordered by due time (equal times in the order they were scheduled).
// Nothing happens on its own: Run* and PumpWait advance the clock and fire
// what is due, so a minute of protocol time takes microseconds. All chance
// (loss, duplication, delay jitter) comes from one seeded generator, so a run
// replays exactly from its seed.
//
// Hosts are named by dotted addresses; a host may answer to further
// addresses (aliases) and to host names registered with AddName. A datagram
// leaves with the sender's primary address as its source.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "platform/EventLoop.h"
#include "platform/HttpClient.h"
#include "platform/Platform.h"
#include "platform/Random.h"
#include "platform/Timers.h"
#include "platform/UdpSocket.h"

namespace gin::sim {

// Behaviour of the path from one host to another.
struct LinkParams {
    double loss = 0.0;       // chance that a datagram is dropped
    double duplicate = 0.0;  // chance that a delivered datagram arrives twice
    uint32_t delayMs = 1;    // base one-way delay
    uint32_t jitterMs = 0;   // extra delay, uniform in [0, jitterMs]; reorders
};

class SimSocket;

class SimWorld : public Clock, public Timers, public EventLoop, public RandomSource {
  public:
    explicit SimWorld(uint64_t seed = 1);
    ~SimWorld() override;
    SimWorld(const SimWorld&) = delete;
    SimWorld& operator=(const SimWorld&) = delete;

    // Clock, Timers, EventLoop.
    uint64_t NowMs() const override { return now_; }
    TimerId Start(uint32_t intervalMs, bool repeating, Callback callback) override;
    void Kill(TimerId id) override;
    void PumpWait(uint32_t ms) override { RunFor(ms); }

    // Advances the clock by `ms`, firing everything due on the way.
    void RunFor(uint64_t ms);
    // Runs until `done` holds (checked after each event) or `limitMs` of
    // virtual time have passed. Returns whether `done` held.
    bool RunUntil(const std::function<bool()>& done, uint64_t limitMs);
    // Fires the next due event, whatever its time. False if nothing is due.
    bool Step();
    size_t PendingEvents() const { return queue_.size(); }
    size_t RunningTimers() const { return timers_.size(); }

    // Network set-up.
    void AddAlias(const std::string& primary, const std::string& alias);
    void AddName(const std::string& name, const std::string& address);
    void SetLink(const std::string& from, const std::string& to, const LinkParams& params);
    void SetDefaultLink(const LinkParams& params) { defaultLink_ = params; }
    // Makes every later send from `host` fail (returns -1), or succeed again.
    void SetSendFailure(const std::string& host, bool fail);

    // Puts a datagram straight into the socket bound at (toAddress, toPort),
    // after `delayMs`, as if it came from (fromAddress, fromPort). Any size.
    void Inject(const std::string& toAddress, uint16_t toPort, const std::string& fromAddress,
                uint16_t fromPort, std::vector<uint8_t> bytes, uint32_t delayMs = 0);
    // Queues a failed read at that socket.
    void InjectReadError(const std::string& toAddress, uint16_t toPort, uint32_t delayMs = 0);

    // Statistics.
    uint64_t DatagramsSent() const { return sent_; }
    uint64_t DatagramsDropped() const { return dropped_; }

    // Secrets (RandomSource): from a generator of their own, so that making
    // one changes nothing of the network's chance.
    void Fill(uint8_t* out, size_t size) override;

    // Deterministic chance source, for tests that want their own.
    uint64_t NextRandom();
    double NextUnit();

  private:
    friend class SimSocket;
    friend class SimHost;

    struct Event {
        uint64_t time;
        uint64_t seq;
        bool operator<(const Event& o) const { return time != o.time ? time < o.time : seq < o.seq; }
    };
    struct TimerEntry {
        uint32_t interval;
        bool repeating;
        Callback callback;
        Event key;
    };
    struct Delivery {
        std::string to;
        uint16_t toPort;
        std::string from;
        uint16_t fromPort;
        std::vector<uint8_t> bytes;
        bool readError;
    };

    void Schedule(uint64_t time, std::function<void()> action);
    std::string Resolve(const std::string& hostOrAddress) const;
    std::string HostOf(const std::string& address) const;
    SimSocket* FindSocket(const std::string& address, uint16_t port) const;
    bool PortTaken(const std::string& host, uint16_t port) const;
    uint16_t FreePort(const std::string& host);
    void Register(SimSocket* socket);
    void Unregister(SimSocket* socket);
    long Send(const std::string& fromHost, uint16_t fromPort, const uint8_t* data, size_t size,
              const std::string& to, uint16_t toPort);
    void Deliver(Delivery delivery);

    uint64_t now_ = 0;
    uint64_t nextSeq_ = 0;
    uint64_t rng_;
    uint64_t secretRng_;
    TimerId nextTimer_ = 1;
    std::set<Event> queue_;
    std::map<Event, std::function<void()>> actions_;  // non-timer events
    std::map<Event, TimerId> timerEvents_;
    std::map<TimerId, TimerEntry> timers_;

    std::map<std::string, std::string> aliases_;  // alias -> primary
    std::map<std::string, std::string> names_;    // host name -> address
    std::map<std::pair<std::string, std::string>, LinkParams> links_;
    LinkParams defaultLink_;
    std::set<std::string> failingSenders_;
    std::vector<SimSocket*> sockets_;
    uint16_t nextFreePort_ = 40000;
    uint64_t sent_ = 0;
    uint64_t dropped_ = 0;
};

// One simulated computer: makes sockets on its address.
class SimHost : public SocketFactory {
  public:
    SimHost(SimWorld& world, std::string address) : world_(world), address_(std::move(address)) {}
    std::unique_ptr<UdpSocket> CreateUdpSocket() override;
    const std::string& Address() const { return address_; }

  private:
    SimWorld& world_;
    std::string address_;
};

// HTTP in simulation: a function answers each request at once.
class SimHttp : public HttpClient {
  public:
    using Handler = std::function<std::optional<std::string>(const std::string& url)>;
    void SetHandler(Handler handler) { handler_ = std::move(handler); }
    std::optional<std::string> GetFirstLine(const std::string& url) override;
    const std::vector<std::string>& Requests() const { return requests_; }
    // The reason LastError gives for a request without an answer.
    void SetError(std::string error) { error_ = std::move(error); }
    std::string LastError() const override { return error_; }

  private:
    Handler handler_;
    std::string error_;
    std::vector<std::string> requests_;
};

// A simulated host with everything a NetLink needs, for tests.
struct SimEndpoint {
    SimEndpoint(SimWorld& world, const std::string& address)
        : host(world, address), platform{world, world, host, http, &world} {}
    SimHost host;
    SimHttp http;
    Platform platform;
};

}  // namespace gin::sim
