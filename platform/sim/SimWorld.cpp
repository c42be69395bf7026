/*
 * Simulates datagram traffic and timers on a virtual clock that moves only when Step, RunFor or
 * RunUntil is called. Timers and datagrams in flight wait in one time-ordered queue, and each Step
 * runs its earliest entry. A socket's SendTo goes through Send, which applies the link's loss,
 * duplication and delay and schedules Deliver; that finds the socket at the destination and puts
 * the datagram in its inbox. Sockets must be bound before they can send or be found, and the world
 * must outlive them.
 */
#include "platform/sim/SimWorld.h"

#include <algorithm>
#include <cstring>
#include <deque>

namespace gin::sim {

class SimSocket : public UdpSocket {
  public:
    SimSocket(SimWorld& world, std::string host) : world_(world), host_(std::move(host)) {}
    ~SimSocket() override {
        // The world keeps bare pointers to bound sockets, so a socket must take itself off the
        // list before it goes.
        if (port_ != 0) world_.Unregister(this);
    }

    bool Bind(uint16_t port) override {
        if (port_ != 0) return false;
        // Port 0 asks for a free port; FreePort answers 0 when it finds none, and the next check
        // turns that into failure.
        if (port == 0) port = world_.FreePort(host_);
        if (port == 0 || world_.PortTaken(host_, port)) return false;
        port_ = port;
        world_.Register(this);
        return true;
    }
    uint16_t LocalPort() const override { return port_; }
    void SetReadyHandler(std::function<void()> handler) override { ready_ = std::move(handler); }
    bool HasPending() const override { return !inbox_.empty(); }

    long SendTo(const uint8_t* data, size_t size, const std::string& host, uint16_t port) override {
        if (port_ == 0) return -1;
        return world_.Send(host_, port_, data, size, host, port);
    }

    long ReceiveFrom(uint8_t* buffer, size_t capacity, std::string& sourceAddress,
                     uint16_t& sourcePort) override {
        if (inbox_.empty()) return -1;
        SimWorld::Delivery d = std::move(inbox_.front());
        inbox_.pop_front();
        // The error entry has already left the inbox, so it costs one read, and the next call gets
        // whatever waits behind it.
        if (d.readError) return -1;
        if (size_t n = std::min(capacity, d.bytes.size()); n > 0) std::memcpy(buffer, d.bytes.data(), n);
        sourceAddress = d.from;
        sourcePort = d.fromPort;
        // The datagram's full length, even when the buffer was smaller: 600 bytes read into a
        // 512-byte buffer copy 512 and return 600.
        return static_cast<long>(d.bytes.size());
    }

    const std::string& Host() const { return host_; }

    bool ConnectTo(const std::string& host, uint16_t port) override {
        // Kept as the primary address, because Arrive compares it with the sender's primary; a
        // peer named by an alias still matches.
        connectedHost_ = world_.HostOf(world_.Resolve(host));
        connectedPort_ = port;
        return true;
    }

    void Arrive(SimWorld::Delivery d) {
        // A connected socket takes only its peer's datagrams.
        if (connectedPort_ != 0 &&
            (d.fromPort != connectedPort_ || world_.HostOf(d.from) != connectedHost_)) {
            ++world_.dropped_;
            return;
        }
        inbox_.push_back(std::move(d));
        if (ready_) {
            auto handler = ready_;  // the handler may replace itself
            handler();
        }
    }

  private:
    SimWorld& world_;
    std::string host_;
    uint16_t port_ = 0;
    std::string connectedHost_;
    uint16_t connectedPort_ = 0;
    std::function<void()> ready_;
    std::deque<SimWorld::Delivery> inbox_;
};

// Two separate states, so that drawing bytes through Fill does not shift the sequence that decides
// loss, duplication and jitter.
SimWorld::SimWorld(uint64_t seed)
    : rng_(seed ^ 0x9E3779B97F4A7C15ull), secretRng_(seed ^ 0x5EC7E75EC7E7ull) {}

SimWorld::~SimWorld() = default;

uint64_t SimWorld::NextRandom() {
    // splitmix64: fixed arithmetic, so a seed replays on every platform.
    uint64_t z = (rng_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

void SimWorld::Fill(uint8_t* out, size_t size) {
    for (size_t i = 0; i < size; ++i) {
        uint64_t z = (secretRng_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        out[i] = static_cast<uint8_t>(z ^ (z >> 31));
    }
}

double SimWorld::NextUnit() {
    return static_cast<double>(NextRandom() >> 11) * 0x1.0p-53;
}

TimerId SimWorld::Start(uint32_t intervalMs, bool repeating, Callback callback) {
    TimerId id = nextTimer_++;
    if (nextTimer_ == kNoTimer) nextTimer_ = 1;
    // The fresh sequence number keeps the keys of two events due at the same millisecond apart.
    Event key{now_ + intervalMs, nextSeq_++};
    timers_[id] = TimerEntry{intervalMs, repeating, std::move(callback), key};
    queue_.insert(key);
    timerEvents_[key] = id;
    return id;
}

// Clears all three containers together, since Step looks up the timer of each key it finds in
// timerEvents_. An unknown id, or a one-shot timer that has already fired, is ignored.
void SimWorld::Kill(TimerId id) {
    auto it = timers_.find(id);
    if (it == timers_.end()) return;
    queue_.erase(it->second.key);
    timerEvents_.erase(it->second.key);
    timers_.erase(it);
}

void SimWorld::Schedule(uint64_t time, std::function<void()> action) {
    Event key{time, nextSeq_++};
    queue_.insert(key);
    actions_[key] = std::move(action);
}

bool SimWorld::Step() {
    if (queue_.empty()) return false;
    Event key = *queue_.begin();
    queue_.erase(queue_.begin());
    // An action scheduled for a time already past runs now; the clock does not go back.
    now_ = std::max(now_, key.time);
    if (auto t = timerEvents_.find(key); t != timerEvents_.end()) {
        TimerId id = t->second;
        timerEvents_.erase(t);
        TimerEntry& entry = timers_.at(id);
        Callback callback = entry.callback;  // the entry may be erased by the callback
        if (entry.repeating) {
            // At least 1 ms ahead, or a repeating timer of interval 0 would stay due at the same
            // instant and RunFor would not end. It is queued again before the callback runs, so
            // that the callback can Kill it.
            entry.key = Event{now_ + std::max<uint32_t>(entry.interval, 1), nextSeq_++};
            queue_.insert(entry.key);
            timerEvents_[entry.key] = id;
        } else {
            timers_.erase(id);
        }
        callback(id);
        return true;
    }
    auto a = actions_.find(key);
    std::function<void()> action = std::move(a->second);
    actions_.erase(a);
    action();
    return true;
}

// Events due exactly at the end still run, as do those added on the way. From time 0 with a 10 ms
// repeating timer, RunFor(25) fires at 10 and 20 and leaves the clock at 25.
void SimWorld::RunFor(uint64_t ms) {
    uint64_t end = now_ + ms;
    while (!queue_.empty() && queue_.begin()->time <= end) Step();
    now_ = std::max(now_, end);
}

// Tests `done` after each event and, on success, leaves the clock at that event's time instead of
// running on to the limit.
bool SimWorld::RunUntil(const std::function<bool()>& done, uint64_t limitMs) {
    uint64_t end = now_ + limitMs;
    if (done()) return true;
    while (!queue_.empty() && queue_.begin()->time <= end) {
        Step();
        if (done()) return true;
    }
    now_ = std::max(now_, end);
    return done();
}

void SimWorld::AddAlias(const std::string& primary, const std::string& alias) {
    aliases_[alias] = primary;
}

void SimWorld::AddName(const std::string& name, const std::string& address) {
    names_[name] = address;
}

// One direction only; the reverse needs its own call. Send looks the link up by the destination's
// primary address, so an alias given as `to` would not match.
void SimWorld::SetLink(const std::string& from, const std::string& to, const LinkParams& params) {
    links_[{from, to}] = params;
}

void SimWorld::SetSendFailure(const std::string& host, bool fail) {
    if (fail)
        failingSenders_.insert(host);
    else
        failingSenders_.erase(host);
}

std::string SimWorld::Resolve(const std::string& hostOrAddress) const {
    if (auto it = names_.find(hostOrAddress); it != names_.end()) return it->second;
    return hostOrAddress;
}

std::string SimWorld::HostOf(const std::string& address) const {
    if (auto it = aliases_.find(address); it != aliases_.end()) return it->second;
    return address;
}

SimSocket* SimWorld::FindSocket(const std::string& address, uint16_t port) const {
    std::string host = HostOf(address);
    for (SimSocket* s : sockets_)
        if (s->LocalPort() == port && s->Host() == host) return s;
    return nullptr;
}

bool SimWorld::PortTaken(const std::string& host, uint16_t port) const {
    return FindSocket(host, port) != nullptr;
}

uint16_t SimWorld::FreePort(const std::string& host) {
    for (int tries = 0; tries < 20000; ++tries) {
        // The search goes on from the last port handed out, so a port just released is not reused
        // at once.
        uint16_t p = nextFreePort_++;
        if (nextFreePort_ == 0 || nextFreePort_ > 60000) nextFreePort_ = 40000;
        if (!PortTaken(host, p)) return p;
    }
    return 0;
}

void SimWorld::Register(SimSocket* socket) {
    sockets_.push_back(socket);
}

void SimWorld::Unregister(SimSocket* socket) {
    sockets_.erase(std::remove(sockets_.begin(), sockets_.end(), socket), sockets_.end());
}

// Returns -1 only when the datagram cannot leave; one lost on the way still returns its size, as
// with UDP. Random numbers are drawn only for settings above zero, and changing the order of the
// draws changes what a seed replays.
long SimWorld::Send(const std::string& fromHost, uint16_t fromPort, const uint8_t* data, size_t size,
                    const std::string& to, uint16_t toPort) {
    if (failingSenders_.count(fromHost)) return -1;
    std::string address = Resolve(to);
    // Only dotted addresses travel; an unknown name cannot be resolved.
    if (address.empty() || address.find_first_not_of("0123456789.") != std::string::npos) return -1;
    if (toPort == 0) return -1;
    ++sent_;
    LinkParams params = defaultLink_;
    if (auto it = links_.find({fromHost, HostOf(address)}); it != links_.end()) params = it->second;
    std::vector<uint8_t> bytes(data, data + size);
    int copies = 1;
    if (params.loss > 0 && NextUnit() < params.loss) copies = 0;
    if (copies == 1 && params.duplicate > 0 && NextUnit() < params.duplicate) copies = 2;
    if (copies == 0) ++dropped_;
    for (int i = 0; i < copies; ++i) {
        uint64_t delay = params.delayMs;
        // Each copy draws its own jitter, so datagrams can overtake each other: a delay of 50 with
        // jitter 20 gives 50 to 70 ms.
        if (params.jitterMs > 0) delay += NextRandom() % (uint64_t(params.jitterMs) + 1);
        Delivery d{address, toPort, fromHost, fromPort, bytes, false};
        Schedule(now_ + delay, [this, d = std::move(d)]() mutable { Deliver(std::move(d)); });
    }
    return static_cast<long>(size);
}

// The socket is looked up on arrival, not on sending, so one closed or bound in the meantime
// counts as it is now.
void SimWorld::Deliver(Delivery delivery) {
    // A datagram for a port nobody listens on is lost, as on a real network.
    if (SimSocket* s = FindSocket(delivery.to, delivery.toPort))
        s->Arrive(std::move(delivery));
    else
        ++dropped_;
}

// Goes straight to the queue: link settings, send failures and the sent count do not apply, and
// the source address can be any text.
void SimWorld::Inject(const std::string& toAddress, uint16_t toPort, const std::string& fromAddress,
                      uint16_t fromPort, std::vector<uint8_t> bytes, uint32_t delayMs) {
    Delivery d{toAddress, toPort, fromAddress, fromPort, std::move(bytes), false};
    Schedule(now_ + delayMs, [this, d = std::move(d)]() mutable { Deliver(std::move(d)); });
}

void SimWorld::InjectReadError(const std::string& toAddress, uint16_t toPort, uint32_t delayMs) {
    Delivery d{toAddress, toPort, "", 0, {}, true};
    Schedule(now_ + delayMs, [this, d = std::move(d)]() mutable { Deliver(std::move(d)); });
}

std::unique_ptr<UdpSocket> SimHost::CreateUdpSocket() {
    return std::make_unique<SimSocket>(world_, address_);
}

std::optional<std::string> SimHttp::GetFirstLine(const std::string& url) {
    // Recorded before the handler is checked, so requests that get no answer are listed too.
    requests_.push_back(url);
    if (!handler_) return std::nullopt;
    return handler_(url);
}

}  // namespace gin::sim
