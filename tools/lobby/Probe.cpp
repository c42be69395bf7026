/*
 * Checks that a waiting server answers at the address and port it gave, by sending it a UDP echo
 * frame and listening for the echo. Prober::Probe admits a probe under the limits held in State,
 * cancels an older probe of the same address and port, and starts a OneProbe. That object then
 * lives by the references its pending handlers hold, with its sends, receives and timers run on
 * one strand. Its destructor takes it off the counts in State, so the counts must be raised before
 * it is made.
 */
#include "tools/lobby/Probe.h"

#include <utility>  // before Asio, whose C++20 parts need std::exchange

#include <boost/asio.hpp>

#include <array>
#include <atomic>
#include <mutex>
#include <unordered_map>

#include "tools/lobby/Signalling.h"

namespace gin::lobby {

namespace {

namespace net = boost::asio;
using udp = net::ip::udp;

constexpr size_t kFrameBytes = 350;
constexpr uint8_t kEcho = 245;
// An unanswered server gets the frame twice, at 0 and 1000 ms, and has until 3000 ms to answer
// either.
constexpr auto kResend = std::chrono::milliseconds(1000);
constexpr auto kGiveUp = std::chrono::milliseconds(3000);

}  // namespace

namespace {
class OneProbe;
constexpr size_t kMaxPerPrefix = 16;  // probes under way for one IPv4 /24 or IPv6 /64
}  // namespace

struct Prober::State {
    net::io_context& ioc;
    Verified verified;
    size_t maxInFlight;
    std::atomic<size_t> inFlight{0};
    // One probe per address and port (a newer entry replaces the older
    // one's probe), and a few per prefix, so that sources that register
    // again and again cannot crowd out the probes of others.
    std::mutex mutex;
    // Weak, so that the map keeps no probe alive: one lives only as long as its pending handlers
    // hold it.
    std::unordered_map<std::string, std::weak_ptr<OneProbe>> byWhere;
    std::unordered_map<std::string, size_t> perPrefix;
    State(net::io_context& i, Verified v, size_t m) : ioc(i), verified(std::move(v)), maxInFlight(m) {}
};

namespace {

class OneProbe : public std::enable_shared_from_this<OneProbe> {
  public:
    OneProbe(std::shared_ptr<Prober::State> state, WaitingServer server, std::string where,
             std::string prefix, std::function<void()> answered)
        : answered_(std::move(answered)),
          state_(std::move(state)),
          server_(std::move(server)),
          where_(std::move(where)),
          prefix_(std::move(prefix)),
          strand_(net::make_strand(state_->ioc)),
          socket_(strand_),
          resend_(strand_),
          giveUp_(strand_) {}
    // The expired check spares a newer probe: once Probe() has put a successor under the same key,
    // that entry is still alive and must stay.
    ~OneProbe() {
        --state_->inFlight;
        std::lock_guard lock(state_->mutex);
        if (--state_->perPrefix[prefix_] == 0) state_->perPrefix.erase(prefix_);
        auto it = state_->byWhere.find(where_);
        if (it != state_->byWhere.end() && it->second.expired()) state_->byWhere.erase(it);
    }
    // Replaced by a newer entry's probe.
    void Cancel() {
        auto self = shared_from_this();
        net::dispatch(strand_, [self] { self->Finish(); });
    }

    bool Start() {
        boost::system::error_code ec;
        auto address = net::ip::make_address(server_.address, ec);
        if (ec) return false;
        udp::endpoint to(address, server_.port);
        socket_.open(to.protocol(), ec);
        if (!ec) socket_.bind(udp::endpoint(to.protocol(), 0), ec);  // a port at random
        if (!ec) socket_.connect(to, ec);                            // answers from the server only
        if (ec) return false;
        frame_.fill(0);
        frame_[0] = kEcho;
        auto self = shared_from_this();
        net::dispatch(strand_, [self] {
            self->Send();
            self->Receive();
            self->resend_.expires_after(kResend);
            self->resend_.async_wait([self](boost::system::error_code e) {
                // Cancelling a timer cannot call back a handler already queued without an error,
                // hence the look at done_.
                if (!e && !self->done_) self->Send();
            });
            self->giveUp_.expires_after(kGiveUp);
            self->giveUp_.async_wait([self](boost::system::error_code e) {
                if (!e) self->Finish();
            });
        });
        return true;
    }

  private:
    void Send() {
        boost::system::error_code ignored;
        socket_.send(net::buffer(frame_), 0, ignored);
    }
    void Receive() {
        auto self = shared_from_this();
        socket_.async_receive(net::buffer(answer_), [self](boost::system::error_code ec, size_t n) {
            if (self->done_) return;
            if (!ec && n == kFrameBytes && self->answer_[0] == kEcho) {
                if (self->answered_)
                    self->answered_();
                else
                    self->state_->verified(self->server_);
                return self->Finish();
            }
            // A refused send (nobody at that port) reports itself here; keep
            // listening until the deadline, the resend may still be answered.
            if (ec == net::error::operation_aborted) return;
            self->Receive();
        });
    }
    // Cancelling the timers and closing the socket makes the pending handlers return, and with
    // them go the references that keep this probe alive.
    void Finish() {
        if (done_) return;
        done_ = true;
        boost::system::error_code ignored;
        resend_.cancel();
        giveUp_.cancel();
        socket_.close(ignored);
    }

    std::function<void()> answered_;
    std::shared_ptr<Prober::State> state_;
    WaitingServer server_;
    std::string where_, prefix_;
    // Declared before the socket and the timers, which are built on it.
    net::strand<net::io_context::executor_type> strand_;
    udp::socket socket_;
    net::steady_timer resend_, giveUp_;
    std::array<uint8_t, kFrameBytes> frame_{};
    // One byte longer than a frame, so that a datagram of 351 bytes or more gives n = 351 and
    // fails the length test, instead of passing as one cut to 350.
    std::array<uint8_t, kFrameBytes + 1> answer_{};
    bool done_ = false;
};

}  // namespace

Prober::Prober(net::io_context& ioc, Verified verified, size_t maxInFlight)
    : state_(std::make_shared<State>(ioc, std::move(verified), maxInFlight)) {}

Prober::~Prober() = default;

void Prober::Probe(const WaitingServer& server, std::function<void()> answered) {
    std::string where = server.address + "/" + std::to_string(server.port);
    std::string prefix = AddressPrefix(server.address);
    // Declared outside the locked block: if this turns out to be the last reference, the
    // destructor it runs takes the same mutex.
    std::shared_ptr<OneProbe> older;
    {
        std::lock_guard lock(state_->mutex);
        auto it = state_->byWhere.find(where);
        if (it != state_->byWhere.end()) older = it->second.lock();
        // A replacement skips both limits, as the probe it cancels is about to leave. Until that
        // one is destroyed both are counted, so a prefix at 16 can stand at 17 for a moment.
        if (!older && state_->perPrefix[prefix] >= kMaxPerPrefix) return;
        if (!older && state_->inFlight >= state_->maxInFlight) return;
        ++state_->inFlight;
        ++state_->perPrefix[prefix];
    }
    if (older) older->Cancel();
    auto probe = std::make_shared<OneProbe>(state_, server, where, prefix, std::move(answered));
    {
        std::lock_guard lock(state_->mutex);
        state_->byWhere[where] = probe;
    }
    probe->Start();  // on failure the probe ends here, and counts itself off
}

size_t Prober::InFlight() const {
    return state_->inFlight.load();
}

}  // namespace gin::lobby
