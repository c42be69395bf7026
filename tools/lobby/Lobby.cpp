#include "tools/lobby/Lobby.h"

#include <sys/resource.h>

#include <utility>  // before Asio, whose C++20 parts need std::exchange

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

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

std::chrono::steady_clock::duration Seconds(double s) {
    return std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(s));
}

}  // namespace

struct Lobby::Front {
    Front(const Options& o, PairingStore& s, RateLimitedLog& l, IceConfig i)
        : options(o),
          store(s),
          log(l),
          ice(std::move(i)),
          httpBuckets(o.limits.rate, o.limits.burst),
          udpBuckets(o.limits.rate, o.limits.burst) {}

    const Options options;
    PairingStore& store;
    RateLimitedLog& log;
    const IceConfig ice;
    InviteBudget invites;

    // Shared by every connection; declared before the event loop, whose
    // destruction ends the connections that are still open.
    std::mutex mutex;
    size_t open = 0;
    std::unordered_map<std::string, size_t> perAddress;
    TokenBuckets httpBuckets;
    TokenBuckets udpBuckets;

    net::io_context ioc;
    tcp::acceptor acceptor{ioc};
    udp::socket udpSocket{ioc};
    net::strand<net::io_context::executor_type> udpStrand{ioc.get_executor()};
    net::steady_timer acceptPause{ioc};
    net::steady_timer pruneTimer{ioc};
    std::array<uint8_t, kFrameSize + 1> datagram{};
    udp::endpoint datagramFrom;
    std::vector<std::thread> threads;
    Prober prober{ioc, [this](const WaitingServer& server) { Verified(server); }};

    DispatchContext Context(bool mayHold) {
        DispatchContext c;
        c.ice = &ice;
        c.invites = &invites;
        c.mayHold = mayHold;
        return c;
    }
    void Probe(const WaitingServer& server) {
        if (options.probe) prober.Probe(server);
    }
    void Verified(const WaitingServer& server) {
        store.Verify(server.address, server.port, server.id, [](bool) {});
    }

    bool Admit(const std::string& remote) {
        std::lock_guard lock(mutex);
        size_t& mine = perAddress[remote];
        if (open >= options.limits.maxConnections || mine >= options.limits.maxPerAddress) {
            if (mine == 0) perAddress.erase(remote);
            return false;
        }
        ++open;
        ++mine;
        return true;
    }
    void Closed(const std::string& remote) {
        std::lock_guard lock(mutex);
        --open;
        auto it = perAddress.find(remote);
        if (it != perAddress.end() && --it->second == 0) perAddress.erase(it);
    }
    bool TakeToken(TokenBuckets& buckets, const std::string& remote) {
        std::lock_guard lock(mutex);
        return buckets.Take(remote, std::chrono::steady_clock::now());
    }

    void Accept();
    void OnAccept(beast::error_code ec, tcp::socket socket);
    void Receive();
    void Prune();
};

namespace {

// One HTTP connection: a request is read whole within the request deadline,
// then answered; a kept-alive connection then waits for the first byte of the
// next request within the idle deadline.
class Session : public std::enable_shared_from_this<Session> {
  public:
    Session(tcp::socket socket, Lobby::Front& front, std::string remote)
        : stream_(std::move(socket)),
          hold_(stream_.get_executor()),
          front_(front),
          remote_(std::move(remote)) {}
    ~Session() { Front().Closed(remote_); }
    void Run() { ReadRequest(); }

  private:
    Lobby::Front& Front() { return front_; }
    const Limits& limits() { return front_.options.limits; }

    void WaitForNext() {
        if (buffer_.size() > 0) return ReadRequest();  // pipelined
        stream_.expires_after(Seconds(limits().idleSeconds));
        stream_.async_read_some(buffer_.prepare(1024),
                                [self = shared_from_this()](beast::error_code ec, size_t n) {
                                    if (ec) return self->Close();
                                    self->buffer_.commit(n);
                                    self->ReadRequest();
                                });
    }

    void ReadRequest() {
        parser_.emplace();
        parser_->header_limit(uint32_t(limits().headerBytes));
        parser_->body_limit(uint64_t(limits().bodyBytes));
        stream_.expires_after(Seconds(limits().requestSeconds));
        http::async_read(stream_, buffer_, *parser_,
                         [self = shared_from_this()](beast::error_code ec, size_t) { self->OnRead(ec); });
    }

    void OnRead(beast::error_code ec) {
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
        if (!front_.TakeToken(front_.httpBuckets, remote_)) {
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
            hold_.expires_at(std::min(*holdUntil_, now + std::chrono::milliseconds(answer.againMs)));
            hold_.async_wait([self = shared_from_this()](beast::error_code ec) {
                if (ec) return self->Close();
                self->Answer();
            });
            return;
        }
        if (!answer.log.empty()) front_.log.Line(answer.log);
        Reply(answer.status, answer.body, answer.allow, version_, keepAliveRequest_, head_);
    }

    void Reply(int status, const std::string& text, const char* allow, unsigned version, bool keepAlive,
               bool head) {
        response_ = {};
        response_.version(version == 10 ? 10 : 11);
        response_.result(http::status(status));
        response_.set(http::field::content_type, "text/plain");
        if (allow) response_.set(http::field::allow, allow);
        if (status == 429) response_.set(http::field::retry_after, "1");
        response_.body() = text + "\r\n";
        response_.keep_alive(keepAlive);
        response_.prepare_payload();
        if (head) response_.body().clear();  // the length stays announced
        keepAlive_ = keepAlive;
        stream_.expires_after(Seconds(limits().requestSeconds));
        http::async_write(stream_, response_, [self = shared_from_this()](beast::error_code ec, size_t) {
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
        Drain();
    }
    void Drain() {
        stream_.async_read_some(net::buffer(drain_),
                                [self = shared_from_this()](beast::error_code ec, size_t n) {
                                    self->drained_ += n;
                                    if (ec || self->drained_ > 65536) return self->Close();
                                    self->Drain();
                                });
    }
    void Close() {
        beast::error_code ignored;
        stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
        stream_.socket().close(ignored);
    }

    beast::tcp_stream stream_;
    net::steady_timer hold_;
    std::string method_, target_;
    unsigned version_ = 11;
    bool keepAliveRequest_ = false, head_ = false;
    std::optional<std::chrono::steady_clock::time_point> holdUntil_;
    Lobby::Front& front_;
    std::string remote_;
    beast::flat_buffer buffer_{64 * 1024};
    std::optional<http::request_parser<http::string_body>> parser_;
    http::response<http::string_body> response_;
    bool keepAlive_ = false;
    std::array<char, 4096> drain_{};
    size_t drained_ = 0;
};

}  // namespace

void Lobby::Front::Accept() {
    acceptor.async_accept(net::make_strand(ioc), [this](beast::error_code ec, tcp::socket socket) {
        OnAccept(ec, std::move(socket));
    });
}

void Lobby::Front::OnAccept(beast::error_code ec, tcp::socket socket) {
    if (ec == net::error::operation_aborted) return;
    if (ec) {
        // Out of file descriptors or the like: try again in a moment rather
        // than spin.
        log.Line("cannot accept a connection: " + ec.message());
        acceptPause.expires_after(std::chrono::milliseconds(50));
        acceptPause.async_wait([this](beast::error_code e) {
            if (!e) Accept();
        });
        return;
    }
    beast::error_code ignored;
    auto endpoint = socket.remote_endpoint(ignored);
    if (!ignored) {
        std::string remote = endpoint.address().to_string();
        if (Admit(remote)) {
            std::make_shared<Session>(std::move(socket), *this, remote)->Run();
        } else {
            log.Line("http " + remote + " refused: too many connections");
            static constexpr char kBusy[] =
                "HTTP/1.1 503 Service Unavailable\r\nContent-Type: text/plain\r\nContent-Length: 21\r\n"
                "Connection: close\r\n\r\nService Unavailable\r\n";
            socket.non_blocking(true, ignored);
            socket.write_some(net::buffer(kBusy, sizeof kBusy - 1), ignored);
            socket.shutdown(tcp::socket::shutdown_both, ignored);
        }
    }
    Accept();
}

void Lobby::Front::Receive() {
    udpSocket.async_receive_from(net::buffer(datagram), datagramFrom,
                                 net::bind_executor(udpStrand, [this](beast::error_code ec, size_t n) {
                                     if (ec == net::error::operation_aborted) return;
                                     if (!ec && n == kFrameSize) {
                                         std::string remote = datagramFrom.address().to_string();
                                         if (!TakeToken(udpBuckets, remote)) {
                                             log.Line("udp " + remote + " refused: too many lookups");
                                         } else {
                                             MatchmakerAnswer(
                                                 store, datagram.data(), n, remote, datagramFrom.port(),
                                                 [this, to = datagramFrom](bool answered, const Frame& reply,
                                                                           const std::string& line) {
                                                     if (!line.empty()) log.Line(line);
                                                     if (!answered) return;
                                                     net::dispatch(udpStrand, [this, to, reply] {
                                                         beast::error_code ignored;
                                                         udpSocket.send_to(net::buffer(reply), to, 0,
                                                                           ignored);
                                                     });
                                                 },
                                                 [this](const WaitingServer& server) { Probe(server); });
                                         }
                                     }
                                     Receive();
                                 }));
}

void Lobby::Front::Prune() {
    pruneTimer.expires_after(std::chrono::seconds(10));
    pruneTimer.async_wait([this](beast::error_code ec) {
        if (ec) return;
        {
            std::lock_guard lock(mutex);
            auto now = std::chrono::steady_clock::now();
            httpBuckets.Prune(now);
            udpBuckets.Prune(now);
        }
        Prune();
    });
}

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
    if (!options.redisUrl.empty()) {
        // The Redis store pairs without the additions for now.
        rules.verify = false;
        rules.maxWaitingPerPrefix = 0;
    }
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
    front->acceptor.open(httpEnd.protocol(), ec);
    if (!ec) front->acceptor.set_option(net::socket_base::reuse_address(true), ec);
    if (!ec) front->acceptor.bind(httpEnd, ec);
    if (!ec) front->acceptor.listen(net::socket_base::max_listen_connections, ec);
    if (ec) {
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
    httpPort_ = front->acceptor.local_endpoint().port();
    udpPort_ = front->udpSocket.local_endpoint().port();
    front->Accept();
    front->Receive();
    front->Prune();
    for (int i = 0; i < options.threads; ++i)
        front->threads.emplace_back([f = front.get()] { f->ioc.run(); });
    front_ = std::move(front);
    std::string where = options.redisUrl.empty() ? "in memory" : "in Redis at " + options.redisUrl;
    log_->Always("dispatcher on http://" + options.listenAddress + ":" + std::to_string(httpPort_) +
                 ", matchmaker on udp " + options.listenAddress + ":" + std::to_string(udpPort_) +
                 ", waiting list " + where);
    return true;
}

void Lobby::Stop() {
    if (!front_) return;
    front_->ioc.stop();
    for (auto& t : front_->threads) t.join();
    // The store first: completions it still holds keep connections alive,
    // and those end with the event loop.
    store_ = std::make_unique<MemoryStore>();
    front_.reset();
}

}  // namespace gin::lobby
