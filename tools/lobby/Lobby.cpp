#include "tools/lobby/Lobby.h"

#include <malloc.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include <utility>  // before Asio, whose C++20 parts need std::exchange

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <atomic>
#include <cerrno>
#include <future>
#include <iostream>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <vector>

#include "tools/lobby/Invite.h"
#include "tools/lobby/Probe.h"
#include "tools/lobby/RedisStore.h"
#include "tools/lobby/TurnCredentials.h"

namespace gin::lobby {

namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;
using udp = net::ip::udp;
using Executor = net::io_context::executor_type;
// A connection lives on one thread's loop: its plain executor, no strand.
using Stream = beast::basic_stream<tcp, Executor, beast::unlimited_rate_policy>;
using Socket = Stream::socket_type;

// The limits are fractional seconds while the timers need whole clock ticks; the cast drops what
// is smaller than a tick, so 0.5 becomes 500 ms.
std::chrono::steady_clock::duration Seconds(double s) {
    return std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(s));
}

// The network an address belongs to, as a key: IPv4 /24, IPv6 /64 (an
// IPv4-mapped address counts as IPv4).
std::string PrefixOf(const net::ip::address& a) {
    if (a.is_v6() && a.to_v6().is_v4_mapped())
        return PrefixOf(net::ip::make_address_v4(net::ip::v4_mapped, a.to_v6()));
    if (a.is_v4()) {
        auto b = a.to_v4().to_bytes();
        return std::string{'4', char(b[0]), char(b[1]), char(b[2])};
    }
    auto b = a.to_v6().to_bytes();
    return std::string("6") + std::string(reinterpret_cast<const char*>(b.data()), 8);
}

// The per-address budgets, in shards of their own lock, so that threads
// seldom wait for each other.
class SharedBuckets {
  public:
    SharedBuckets(double rate, double burst) {
        for (auto& s : shards_) s = std::make_unique<Shard>(uint32_t(rate), uint32_t(burst));
    }
    bool Take(const std::string& key, std::chrono::steady_clock::time_point now) {
        Shard& s = *shards_[std::hash<std::string>()(key) % kShards];
        std::lock_guard lock(s.mutex);
        return s.buckets.Take(key, now);
    }
    void Prune(std::chrono::steady_clock::time_point now) {
        for (auto& s : shards_) {
            std::lock_guard lock(s->mutex);
            s->buckets.Prune(now);
        }
    }

  private:
    static constexpr size_t kShards = 16;
    struct Shard {
        Shard(uint32_t rate, uint32_t burst) : buckets(rate, burst, 100000 / kShards) {}
        std::mutex mutex;
        TokenBuckets buckets;
    };
    std::array<std::unique_ptr<Shard>, kShards> shards_;
};

class Session;

// One thread with its own event loop; the connections it serves that wait
// for their client (idle between requests, or a request not yet complete),
// longest waiting first, so that the oldest can be closed to make room.
struct Worker {
    // Before the loop, whose destruction ends the connections still open.
    Session* oldest = nullptr;
    Session* newest = nullptr;
    std::array<char, 4096> scratch{};  // what a closing connection still sends, discarded
    std::thread thread;
    net::io_context ioc{1};
    net::executor_work_guard<Executor> work{ioc.get_executor()};
    // Its own listening socket on the shared port (SO_REUSEPORT: the kernel
    // spreads the arrivals over the loops), or none when the first loop's
    // takes every connection and hands them round.
    std::optional<tcp::acceptor> acceptor;
    std::optional<Socket> accepted;
    net::steady_timer acceptPause{ioc};
    // Since when its oldest waits (steady clock, ns), for the other loops to
    // read: room is made where a connection has waited longest of all.
    static constexpr int64_t kNone = INT64_MAX;
    std::atomic<int64_t> oldestSince{kNone};
    bool EvictOldest();
    void NoteOldest();
};

}  // namespace

struct Lobby::Front {
    Front(const Options& o, PairingStore& s, RateLimitedLog& l, IceConfig i)
        : options(o),
          store(s),
          log(l),
          ice(std::move(i)),
          highWater(std::max<size_t>(1, o.limits.maxConnections - o.limits.maxConnections / 10)),
          httpBuckets(o.limits.rate, o.limits.burst),
          udpBuckets(o.limits.rate, o.limits.burst) {}

    const Options options;
    PairingStore& store;
    RateLimitedLog& log;
    const IceConfig ice;
    InviteBudget invites;
    // A returning client asks every few seconds while it comes back.
    InviteBudget rejoins{30, std::chrono::seconds(2)};
    const size_t highWater;  // above this, the oldest waiting connection is closed for a new one

    // Shared by every connection; declared before the event loops, whose
    // destruction ends the connections that are still open.
    std::mutex mutex;
    size_t open = 0;
    std::unordered_map<std::string, size_t> perAddress;
    std::unordered_map<std::string, size_t> perPrefix;
    SharedBuckets httpBuckets;
    SharedBuckets udpBuckets;

    std::vector<std::unique_ptr<Worker>> workers = [n = std::max(1, options.threads)] {
        std::vector<std::unique_ptr<Worker>> w;
        for (int i = 0; i < n; ++i) w.push_back(std::make_unique<Worker>());
        return w;
    }();
    size_t nextWorker = 0;  // where the first loop's acceptor hands the next connection
    udp::socket udpSocket{workers[0]->ioc};
    net::steady_timer pruneTimer{workers[0]->ioc};
    std::array<uint8_t, kFrameSize + 1> datagram{};
    udp::endpoint datagramFrom;
    size_t peakOpen = 0;  // the most connections open since memory was last given back
    Prober prober{workers[0]->ioc, [this](const WaitingServer& server) { Verified(server); }};

    DispatchContext Context(bool mayHold) {
        DispatchContext c;
        c.ice = &ice;
        c.invites = &invites;
        c.rejoins = &rejoins;
        c.mayHold = mayHold;
        return c;
    }
    void Probe(const WaitingServer& server) {
        if (options.probe) prober.Probe(server);
    }
    void Verified(const WaitingServer& server) {
        store.Verify(server.address, server.port, server.id, [](bool) {});
    }

    enum class Verdict { Admitted, TooManyOfAddress, TooManyOfPrefix, Full };
    Verdict Count(const std::string& remote, const std::string& prefix, bool mayPass) {
        std::lock_guard lock(mutex);
        size_t& mine = perAddress[remote];
        size_t& network = perPrefix[prefix];
        Verdict v = Verdict::Admitted;
        if (mine >= options.limits.maxPerAddress)
            v = Verdict::TooManyOfAddress;
        else if (network >= options.limits.maxPerPrefix)
            v = Verdict::TooManyOfPrefix;
        else if (open >= (mayPass ? options.limits.maxConnections : highWater))
            v = Verdict::Full;
        if (v != Verdict::Admitted) {
            if (mine == 0) perAddress.erase(remote);
            if (network == 0) perPrefix.erase(prefix);
            return v;
        }
        ++open;
        ++mine;
        ++network;
        peakOpen = std::max(peakOpen, open);
        return v;
    }
    void Closed(const std::string& remote, const std::string& prefix) {
        std::lock_guard lock(mutex);
        --open;
        if (auto it = perAddress.find(remote); it != perAddress.end() && --it->second == 0)
            perAddress.erase(it);
        if (auto it = perPrefix.find(prefix); it != perPrefix.end() && --it->second == 0) perPrefix.erase(it);
    }

    void Lookup(const Frame& frame, const std::string& remote, const udp::endpoint& to);
    void Lookup(const std::array<uint8_t, kFrameSize + 1>& frame, const std::string& remote,
                const udp::endpoint& to);
    // One listening socket per loop where the system allows it, else the
    // first loop's alone; the port of the first is the one asked for.
    bool Listen(const tcp::endpoint& where, beast::error_code& ec);
    void Accept(Worker& listener);
    void OnAccept(beast::error_code ec, Worker& listener);
    void Admit(Socket socket, Worker& worker);
    // Serves the counted connection, or answers 503 with why not.
    void Seat(Socket socket, Worker& worker, std::string remote, std::string prefix, Verdict v);
    void Receive();
    void Prune();
};

namespace {

// One HTTP connection: a request is read whole within the request deadline,
// then answered; a kept-alive connection then waits for the first byte of the
// next request within the idle deadline.
class Session : public std::enable_shared_from_this<Session> {
  public:
    Session(Socket socket, Lobby::Front& front, Worker& worker, std::string remote, std::string prefix)
        : stream_(std::move(socket)),
          hold_(stream_.get_executor()),
          front_(front),
          worker_(worker),
          remote_(std::move(remote)),
          prefix_(std::move(prefix)) {}
    ~Session() {
        Unlist();
        Uncount();
    }
    void Run() { ReadRequest(); }
    // Closed to make room for a new connection.
    void Evict() {
        Unlist();
        Uncount();
        Close();
    }

  private:
    friend struct gin::lobby::Worker;
    const Limits& limits() { return front_.options.limits; }

    // Waiting for the client since `since`: closable to make room, newest last.
    void List(int64_t since = Now()) {
        Unlist();
        prev_ = worker_.newest;
        next_ = nullptr;
        (prev_ ? prev_->next_ : worker_.oldest) = this;
        worker_.newest = this;
        listed_ = true;
        listedAt_ = since;
        if (!prev_) worker_.NoteOldest();
    }
    void Unlist() {
        if (!listed_) return;
        (prev_ ? prev_->next_ : worker_.oldest) = next_;
        (next_ ? next_->prev_ : worker_.newest) = prev_;
        const bool wasOldest = !prev_;
        prev_ = next_ = nullptr;
        listed_ = false;
        if (wasOldest) worker_.NoteOldest();
    }
    void Uncount() {
        if (!counted_) return;
        counted_ = false;
        front_.Closed(remote_, prefix_);
    }

    void WaitForNext() {
        if (buffer_.size() > 0) return ReadRequest();  // pipelined
        List(answeredAt_);
        stream_.expires_after(Seconds(limits().idleSeconds));
        stream_.async_read_some(buffer_.prepare(1024),
                                [self = shared_from_this()](beast::error_code ec, size_t n) {
                                    if (ec) return self->Close();
                                    self->buffer_.commit(n);
                                    self->ReadRequest();
                                });
    }

    void ReadRequest() {
        List();
        parser_.emplace();
        parser_->header_limit(uint32_t(limits().headerBytes));
        parser_->body_limit(uint64_t(limits().bodyBytes));
        stream_.expires_after(Seconds(limits().requestSeconds));
        http::async_read(stream_, buffer_, *parser_,
                         [self = shared_from_this()](beast::error_code ec, size_t) { self->OnRead(ec); });
    }

    void OnRead(beast::error_code ec) {
        Unlist();
        if (ec == http::error::end_of_stream || ec == net::error::eof || ec == net::error::connection_reset)
            return Close();
        if (ec == beast::error::timeout) {
            front_.log.Line("http " + remote_ + " refused: request not complete in time");
            return Close();
        }
        if (ec == http::error::header_limit || ec == http::error::buffer_overflow) {
            front_.log.Line("http " + remote_ + " refused: request header too large");
            return Reply(431, "Request Header Fields Too Large", nullptr, 11, false, false);
        }
        if (ec == http::error::body_limit) {
            front_.log.Line("http " + remote_ + " refused: request body too large");
            return Reply(413, "Payload Too Large", nullptr, 11, false, false);
        }
        if (ec) {
            if (ec.category() == http::make_error_code(http::error::bad_target).category())
                return Reply(400, "Bad Request", nullptr, 11, false, false);
            return Close();
        }
        auto& request = parser_->get();
        bool keepAlive = request.keep_alive();
        unsigned version = request.version();
        bool head = request.method() == http::verb::head;
        if (!front_.httpBuckets.Take(remote_, std::chrono::steady_clock::now())) {
            front_.log.Line("http " + remote_ + " refused: too many requests");
            return Reply(429, "Too Many Requests", nullptr, version, keepAlive, head);
        }
        method_ = std::string(request.method_string());
        target_ = std::string(request.target());
        version_ = version;
        keepAliveRequest_ = keepAlive;
        head_ = head;
        holdUntil_.reset();
        Answer();
    }

    // Answers the request read last, or, for a long poll or a held seeker,
    // asks again a moment later until the hold's deadline.
    void Answer() {
        auto now = std::chrono::steady_clock::now();
        askedAt_ = now;
        bool mayHold = !holdUntil_ || now < *holdUntil_;
        auto answered = [self = shared_from_this(), mayHold](HttpAnswer answer) {
            // The store may complete on a thread of its own.
            net::dispatch(self->stream_.get_executor(),
                          [self, answer = std::move(answer), mayHold] { self->Answered(answer, mayHold); });
        };
        try {
            Dispatch(front_.store, method_, target_, remote_, std::move(answered), front_.Context(mayHold));
        } catch (const std::exception&) {
            Reply(500, "Internal Server Error", nullptr, version_, keepAliveRequest_, head_);
        }
    }

    void Answered(const HttpAnswer& answer, bool mayHold) {
        if (answer.probe) front_.Probe(*answer.probe);
        if (answer.againMs > 0 && mayHold) {
            auto now = std::chrono::steady_clock::now();
            if (!holdUntil_) holdUntil_ = now + std::chrono::milliseconds(answer.holdMs);
            auto until = std::min(*holdUntil_, now + std::chrono::milliseconds(answer.againMs));
            hold_.expires_at(until);
            const uint64_t hold = ++holds_;
            hold_.async_wait([self = shared_from_this(), hold](beast::error_code ec) {
                bool woken = self->wokenHold_ == hold;
                ++self->holds_;  // a later wake-up of this hold does nothing
                if (ec && !woken) return self->Close();
                self->Answer();
            });
            if (!answer.watch.empty()) {
                // The store may tell sooner that the seat's session changed.
                front_.store.WatchSeat(answer.watch, askedAt_, until, [weak = weak_from_this(), hold] {
                    auto self = weak.lock();
                    if (!self) return;
                    net::dispatch(self->stream_.get_executor(), [self, hold] {
                        if (self->holds_ != hold) return;
                        self->wokenHold_ = hold;
                        self->hold_.cancel();
                    });
                });
            }
            return;
        }
        if (!answer.log.empty()) front_.log.Line(answer.log);
        Reply(answer.status, answer.body, answer.allow, version_, keepAliveRequest_, head_);
    }

    // The answer, written out by hand: a status line, four fields at most
    // and a one-line body.
    void Reply(int status, const std::string& text, const char* allow, unsigned version, bool keepAlive,
               bool head) {
        auto reason = http::obsolete_reason(http::status(status));
        out_.clear();
        out_ += version == 10 ? "HTTP/1.0 " : "HTTP/1.1 ";
        out_ += std::to_string(status);
        out_ += ' ';
        out_.append(reason.data(), reason.size());
        out_ += "\r\nContent-Type: text/plain\r\n";
        if (allow) {
            out_ += "Allow: ";
            out_ += allow;
            out_ += "\r\n";
        }
        if (status == 429) out_ += "Retry-After: 1\r\n";
        if (version == 10 && keepAlive) out_ += "Connection: keep-alive\r\n";
        if (version != 10 && !keepAlive) out_ += "Connection: close\r\n";
        out_ += "Content-Length: ";
        out_ += std::to_string(text.size() + 2);  // the length stays announced for HEAD
        out_ += "\r\n\r\n";
        if (!head) {
            out_ += text;
            out_ += "\r\n";
        }
        keepAlive_ = keepAlive;
        // The client's turn from now on, whenever the write completes.
        answeredAt_ = Now();
        stream_.expires_after(Seconds(limits().requestSeconds));
        net::async_write(stream_, net::buffer(out_),
                         [self = shared_from_this()](beast::error_code ec, size_t) {
                             if (ec) return self->Close();
                             if (!self->keepAlive_) return self->Linger();
                             self->WaitForNext();
                         });
    }

    // After the last answer: stop sending and read what the client still
    // sends for a moment, so that the answer is not lost to a reset.
    void Linger() {
        beast::error_code ignored;
        stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
        stream_.expires_after(std::chrono::seconds(1));
        List();
        Drain();
    }
    void Drain() {
        stream_.async_read_some(net::buffer(worker_.scratch),
                                [self = shared_from_this()](beast::error_code ec, size_t n) {
                                    self->drained_ += n;
                                    if (ec || self->drained_ > 65536) return self->Close();
                                    self->Drain();
                                });
    }
    void Close() {
        Unlist();
        beast::error_code ignored;
        stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
        stream_.socket().close(ignored);
    }

    Stream stream_;
    net::steady_timer hold_;
    std::string method_, target_;
    unsigned version_ = 11;
    bool keepAliveRequest_ = false, head_ = false;
    std::optional<std::chrono::steady_clock::time_point> holdUntil_;
    std::chrono::steady_clock::time_point askedAt_;  // when the store was last asked
    uint64_t holds_ = 0;                             // the hold waiting now (each gets its number)
    uint64_t wokenHold_ = 0;                         // the hold the store woke
    Lobby::Front& front_;
    Worker& worker_;
    std::string remote_;
    std::string prefix_;
    beast::flat_buffer buffer_{64 * 1024};
    std::optional<http::request_parser<http::string_body>> parser_;
    std::string out_;
    bool keepAlive_ = false;
    bool counted_ = true;
    bool listed_ = false;
    int64_t listedAt_ = 0;        // when it began to wait (steady clock, ns)
    int64_t answeredAt_ = Now();  // when it was accepted or its last answer went out
    static int64_t Now() { return std::chrono::steady_clock::now().time_since_epoch().count(); }
    Session* prev_ = nullptr;
    Session* next_ = nullptr;
    size_t drained_ = 0;
};

bool Worker::EvictOldest() {
    if (!oldest) return false;
    oldest->Evict();
    return true;
}

void Worker::NoteOldest() {
    oldestSince.store(oldest ? oldest->listedAt_ : kNone, std::memory_order_relaxed);
}

}  // namespace

bool Lobby::Front::Listen(const tcp::endpoint& where, beast::error_code& ec) {
    auto open = [&](Worker& w, const tcp::endpoint& at, bool share) {
        w.acceptor.emplace(w.ioc);
        w.acceptor->open(at.protocol(), ec);
        if (!ec) w.acceptor->set_option(net::socket_base::reuse_address(true), ec);
        if (!ec && share) {
            int on = 1;
            if (::setsockopt(w.acceptor->native_handle(), SOL_SOCKET, SO_REUSEPORT, &on, sizeof on) != 0)
                ec.assign(errno, beast::system_category());
        }
        if (!ec) w.acceptor->bind(at, ec);
        if (!ec) w.acceptor->listen(net::socket_base::max_listen_connections, ec);
        if (ec) w.acceptor.reset();
        return !ec;
    };
    const bool share = workers.size() > 1;
    if (!open(*workers[0], where, share)) {
        // Without port sharing the first loop listens alone.
        if (!share || !open(*workers[0], where, false)) return false;
        return true;
    }
    // The others on the very port the first got (also when it was 0).
    const tcp::endpoint bound = workers[0]->acceptor->local_endpoint();
    for (size_t i = 1; i < workers.size(); ++i) {
        if (!open(*workers[i], bound, true)) {
            for (size_t k = 1; k < i; ++k) workers[k]->acceptor.reset();
            ec = {};
            break;
        }
    }
    return true;
}

void Lobby::Front::Accept(Worker& listener) {
    // A loop that listens keeps what it accepts; the first loop's lone
    // acceptor hands the connections round.
    const bool alone = workers.size() > 1 && !workers[1]->acceptor;
    Worker& worker = alone ? *workers[nextWorker] : listener;
    if (alone) nextWorker = (nextWorker + 1) % workers.size();
    listener.accepted.emplace(worker.ioc.get_executor());
    listener.acceptor->async_accept(*listener.accepted, [this, &listener, &worker](beast::error_code ec) {
        if (ec == net::error::operation_aborted) return;
        if (!ec && &worker != &listener) {
            net::post(worker.ioc, [this, &worker, s = std::move(*listener.accepted)]() mutable {
                Admit(std::move(s), worker);
            });
        } else if (!ec) {
            Admit(std::move(*listener.accepted), worker);
        }
        OnAccept(ec, listener);
    });
}

void Lobby::Front::OnAccept(beast::error_code ec, Worker& listener) {
    if (ec) {
        // Out of file descriptors or the like: try again in a moment rather
        // than spin.
        log.Line("cannot accept a connection: " + ec.message());
        listener.acceptPause.expires_after(std::chrono::milliseconds(50));
        listener.acceptPause.async_wait([this, &listener](beast::error_code e) {
            if (!e) Accept(listener);
        });
        return;
    }
    Accept(listener);
}

// On the thread of the connection's worker.
void Lobby::Front::Admit(Socket socket, Worker& worker) {
    beast::error_code ignored;
    auto endpoint = socket.remote_endpoint(ignored);
    if (ignored) return;
    std::string remote = endpoint.address().to_string();
    std::string prefix = PrefixOf(endpoint.address());
    Verdict v = Count(remote, prefix, false);
    if (v == Verdict::Full) {
        // Past the high-water mark: the connection that has waited longest
        // for its client, on whichever loop, makes room, so that one that
        // sends its request at once is served.
        Worker* holder = nullptr;
        int64_t since = Worker::kNone;
        for (auto& w : workers) {
            const int64_t t = w->oldestSince.load(std::memory_order_relaxed);
            if (t < since) since = t, holder = w.get();
        }
        if (holder && holder != &worker) {
            // Closed on its own loop; this one is counted back here after.
            auto held = std::make_shared<Socket>(std::move(socket));
            net::post(holder->ioc, [this, holder, &worker, held, remote = std::move(remote),
                                    prefix = std::move(prefix)]() mutable {
                const bool evicted = holder->EvictOldest();
                net::post(worker.ioc, [this, &worker, evicted, held, remote = std::move(remote),
                                       prefix = std::move(prefix)]() mutable {
                    const Verdict again = Count(remote, prefix, evicted);
                    Seat(std::move(*held), worker, std::move(remote), std::move(prefix), again);
                });
            });
            return;
        }
        v = Count(remote, prefix, worker.EvictOldest());
    }
    Seat(std::move(socket), worker, std::move(remote), std::move(prefix), v);
}

void Lobby::Front::Seat(Socket socket, Worker& worker, std::string remote, std::string prefix, Verdict v) {
    beast::error_code ignored;
    if (v == Verdict::Admitted) {
        std::make_shared<Session>(std::move(socket), *this, worker, remote, std::move(prefix))->Run();
        return;
    }
    const char* why = v == Verdict::TooManyOfAddress  ? "too many connections"
                      : v == Verdict::TooManyOfPrefix ? "too many connections from its network"
                                                      : "too many connections in all";
    log.Line("http " + remote + " refused: " + why);
    static constexpr char kBusy[] =
        "HTTP/1.1 503 Service Unavailable\r\nContent-Type: text/plain\r\nContent-Length: 21\r\n"
        "Connection: close\r\n\r\nService Unavailable\r\n";
    socket.non_blocking(true, ignored);
    socket.write_some(net::buffer(kBusy, sizeof kBusy - 1), ignored);
    socket.shutdown(tcp::socket::shutdown_both, ignored);
}

void Lobby::Front::Receive() {
    udpSocket.async_receive_from(net::buffer(datagram), datagramFrom, [this](beast::error_code ec, size_t n) {
        if (ec == net::error::operation_aborted) return;
        if (!ec && n == kFrameSize) {
            std::string remote = datagramFrom.address().to_string();
            if (!udpBuckets.Take(remote, std::chrono::steady_clock::now())) {
                log.Line("udp " + remote + " refused: too many lookups");
            } else if (datagram[0] == 250 && options.probe) {
                // A lookup's source may be forged: it is answered only once
                // it has answered the lobby's own echo, so that nobody can
                // take a waiting server off the list in another's name.
                Frame lookup;
                std::copy_n(datagram.begin(), kFrameSize, lookup.begin());
                WaitingServer source{remote, datagramFrom.port(), 0, "", false};
                prober.Probe(source,
                             [this, lookup, remote, to = datagramFrom] { Lookup(lookup, remote, to); });
            } else {
                Lookup(datagram, remote, datagramFrom);
            }
        }
        Receive();
    });
}

void Lobby::Front::Lookup(const std::array<uint8_t, kFrameSize + 1>& frame, const std::string& remote,
                          const udp::endpoint& to) {
    Lookup(*reinterpret_cast<const Frame*>(frame.data()), remote, to);
}

void Lobby::Front::Lookup(const Frame& frame, const std::string& remote, const udp::endpoint& to) {
    MatchmakerAnswer(
        store, frame.data(), kFrameSize, remote, to.port(),
        [this, to](bool answered, const Frame& reply, const std::string& line) {
            if (!line.empty()) log.Line(line);
            if (!answered) return;
            // The socket belongs to the first worker's thread.
            net::dispatch(workers[0]->ioc, [this, to, reply] {
                beast::error_code ignored;
                udpSocket.send_to(net::buffer(reply), to, 0, ignored);
            });
        },
        [this](const WaitingServer& server) { Probe(server); });
}

void Lobby::Front::Prune() {
    pruneTimer.expires_after(std::chrono::seconds(10));
    pruneTimer.async_wait([this](beast::error_code ec) {
        if (ec) return;
        auto now = std::chrono::steady_clock::now();
        httpBuckets.Prune(now);
        udpBuckets.Prune(now);
        bool trim = false;
        {
            std::lock_guard lock(mutex);
            trim = open + 1000 < peakOpen;
            if (trim) peakOpen = open;
        }
        // Many connections have gone since the last look: what they held
        // goes back to the system.
        if (trim) malloc_trim(0);
        Prune();
    });
}

// Starts with a store in memory, so HandleStart and HandleEnd work without Start having been
// called.
Lobby::Lobby() : store_(std::make_unique<MemoryStore>()) {}

Lobby::~Lobby() {
    Stop();
}

std::string Lobby::HandleStart(const std::string& remote, const std::string& type, const std::string& port,
                               const std::string& mode, const std::string& id) {
    std::promise<HttpAnswer> answer;
    auto future = answer.get_future();
    StartAnswer(*store_, remote, type, port, mode, id,
                [&answer](HttpAnswer a) { answer.set_value(std::move(a)); });
    return future.get().body;
}

std::string Lobby::HandleEnd(const std::string& remote, const std::string& port, const std::string& mode) {
    std::promise<HttpAnswer> answer;
    auto future = answer.get_future();
    EndAnswer(*store_, remote, port, mode, [&answer](HttpAnswer a) { answer.set_value(std::move(a)); });
    return future.get().body;
}

bool Lobby::Start(const Options& options, std::string& error) {
    Stop();
    auto sink = sink_ ? sink_ : [](const std::string& line) { std::cerr << "lobby: " << line << std::endl; };
    log_ = std::make_unique<RateLimitedLog>(20, 100, sink);
    if (options.redisUrl.empty()) {
        store_ = std::make_unique<MemoryStore>(std::chrono::seconds(options.ttlSeconds));
    } else {
        RedisStore::Config config;
        if (!ParseRedisUrl(options.redisUrl, config.address, error)) return false;
        config.prefix = options.keyPrefix;
        config.ttlSeconds = options.ttlSeconds;
        config.timeoutSeconds = options.redisTimeoutSeconds;
        RateLimitedLog* log = log_.get();
        config.log = [log](const std::string& line) { log->Always(line); };
        auto redis = std::make_unique<RedisStore>(config);
        if (!redis->Open(error)) return false;
        store_ = std::move(redis);
    }
    PairingRules rules;
    rules.verify = options.probe;
    rules.maxWaitingPerPrefix = options.maxWaitingPerPrefix;
    rules.session = std::chrono::seconds(options.sessionSeconds);
    // Lobbies that share a store share the budget of codes too (the same as
    // each lobby's own, so one lobby alone is refused no sooner).
    rules.inviteBurst = 10;
    rules.inviteRefill = std::chrono::seconds(60);
    store_->SetRules(rules);

    IceConfig ice;
    ice.stun = options.stun;
    ice.turn = options.turn;
    ice.turnCredentialSeconds = options.turnCredentialSeconds;
    if (!options.turnSecretFile.empty() && !ReadSecretFile(options.turnSecretFile, ice.turnSecret, error))
        return false;

    // Room for every connection the limits allow.
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) == 0) {
        rlim_t want = rlim_t(options.limits.maxConnections) + 64;
        if (files.rlim_cur < want) {
            files.rlim_cur = std::min(want, files.rlim_max);
            setrlimit(RLIMIT_NOFILE, &files);
        }
    }

    beast::error_code ec;
    auto address = net::ip::make_address(options.listenAddress, ec);
    if (ec) {
        error = "not an IP address: " + options.listenAddress;
        return false;
    }
    ice.allowLoopback = address.is_loopback();
    auto front = std::make_unique<Front>(options, *store_, *log_, std::move(ice));
    tcp::endpoint httpEnd(address, options.httpPort);
    if (!front->Listen(httpEnd, ec)) {
        error = "cannot bind HTTP " + options.listenAddress + ":" + std::to_string(options.httpPort) + ": " +
                ec.message();
        return false;
    }
    udp::endpoint udpEnd(address, options.udpPort);
    front->udpSocket.open(udpEnd.protocol(), ec);
    if (!ec) front->udpSocket.bind(udpEnd, ec);
    if (ec) {
        error = "cannot bind UDP " + options.listenAddress + ":" + std::to_string(options.udpPort) + ": " +
                ec.message();
        return false;
    }
    httpPort_ = front->workers[0]->acceptor->local_endpoint().port();
    udpPort_ = front->udpSocket.local_endpoint().port();
    for (auto& worker : front->workers)
        if (worker->acceptor) front->Accept(*worker);
    front->Receive();
    front->Prune();
    for (auto& worker : front->workers) worker->thread = std::thread([w = worker.get()] { w->ioc.run(); });
    front_ = std::move(front);
    std::string where = options.redisUrl.empty() ? "in memory" : "in Redis at " + options.redisUrl;
    log_->Always("dispatcher on http://" + options.listenAddress + ":" + std::to_string(httpPort_) +
                 ", matchmaker on udp " + options.listenAddress + ":" + std::to_string(udpPort_) +
                 ", waiting list " + where);
    return true;
}

void Lobby::Stop() {
    if (!front_) return;
    for (auto& worker : front_->workers) worker->ioc.stop();
    for (auto& worker : front_->workers) worker->thread.join();
    // The store first: completions it still holds keep connections alive,
    // and those end with the event loop.
    store_ = std::make_unique<MemoryStore>();
    front_.reset();
}

}  // namespace gin::lobby
