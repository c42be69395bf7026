#include "tools/lobby/LobbyCore.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace gin::lobby {

namespace {

constexpr uint8_t kLookup = 250;
constexpr uint8_t kBecomeServer = 253;
constexpr uint8_t kRedirect = 254;

bool ParseNumber(std::string_view text, uint64_t max, uint64_t& value) {
    if (text.empty() || text.size() > 10) return false;
    uint64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + uint64_t(c - '0');
    }
    if (v > max) return false;
    value = v;
    return true;
}

bool ParsePort(std::string_view text, uint16_t& port) {
    uint64_t v = 0;
    if (!ParseNumber(text, 65535, v)) return false;
    port = uint16_t(v);
    return true;
}

bool ParseDecimal(const std::string& text, double min, double max, double& out) {
    if (text.empty() || text.size() > 20) return false;
    char* end = nullptr;
    double v = std::strtod(text.c_str(), &end);
    if (end != text.c_str() + text.size() || !std::isfinite(v) || v < min || v > max) return false;
    out = v;
    return true;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string Decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '+') {
            out += ' ';
        } else if (c == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 &&
                   HexValue(text[i + 2]) >= 0) {
            out += char(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

// "/start.asp" itself or under any folder, so that a base address may name one.
bool IsPage(std::string_view path, std::string_view page) {
    return !path.empty() && path[0] == '/' && path.size() >= page.size() &&
           path.substr(path.size() - page.size()) == page;
}

}  // namespace

const char* Usage() {
    return "usage: lobby [OPTION]...\n"
           "\n"
           "A matchmaking service for gin: the HTTP dispatcher (GET /start.asp, /end.asp,\n"
           "under any folder) and the UDP matchmaker, on an event loop per thread. The list\n"
           "of waiting game servers lives in this process, or in Redis so that several\n"
           "lobbies behind one address share it.\n"
           "\n"
           "  --listen ADDRESS      address to listen on (default 127.0.0.1; 0.0.0.0 for all)\n"
           "  --http-port PORT      dispatcher port (default 8080; 0 picks a free one)\n"
           "  --udp-port PORT       matchmaker port (default 8100; 0 picks a free one)\n"
           "  --threads N           threads, each with an event loop of its own (default 2)\n"
           "\n"
           "Limits (a client is one address):\n"
           "  --max-header-bytes N  request line and header fields, at most (default 8192;\n"
           "                        more is answered 431)\n"
           "  --max-body-bytes N    a request body larger than this is answered 413\n"
           "                        (default 1024)\n"
           "  --request-timeout S   seconds to receive one whole request (default 10)\n"
           "  --idle-timeout S      seconds a kept-alive connection may wait between\n"
           "                        requests (default 30)\n"
           "  --max-connections N   concurrent connections in all (default 10000); past nine\n"
           "                        tenths of it, each new connection closes the one that\n"
           "                        has waited longest for its client (idle, or its\n"
           "                        request not complete)\n"
           "  --max-connections-per-address N\n"
           "                        concurrent connections of one client (default 64)\n"
           "  --max-connections-per-network N\n"
           "                        concurrent connections of the clients of one network,\n"
           "                        an IPv4 /24 or an IPv6 /64 (default 256)\n"
           "  --rate N              requests per second per client, HTTP and UDP lookups\n"
           "                        each (default 50; more is answered 429, or dropped)\n"
           "  --burst N             requests a client may make at once (default 100)\n"
           "\n"
           "Waiting list:\n"
           "  --redis URL           keep it in Redis at redis://HOST:PORT[/DB]; without this\n"
           "                        it lives in this process. Unreachable at start: exit 1;\n"
           "                        lost later: requests are answered 503 until it is back\n"
           "  --key-prefix TEXT     prefix of the Redis keys, so that one Redis serves\n"
           "                        several lobbies (default gin:lobby:)\n"
           "  --ttl S               seconds after which a waiting server that never ended\n"
           "                        is forgotten; asking again starts it anew (default 1800)\n"
           "  --redis-timeout S     seconds Redis may take for one pairing step before the\n"
           "                        request is answered 503 (default 2); what Redis does\n"
           "                        with it later is undone\n"
           "  -h, --help            this text\n"
           "\n"
           "GET /health answers 200 \"OK\" while the waiting list can be reached, else 503.\n"
           "Only GET is served on the two pages (405 otherwise). UDP datagrams that are\n"
           "not 350-byte lookups are dropped. Each pairing and each refused client is\n"
           "logged on standard error, at most 20 lines a second.\n";
}

std::optional<Options> ParseOptions(int argc, char** argv, std::string& error) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        std::string v;
        auto value = [&] {
            if (i + 1 >= argc) {
                error = "missing value after " + arg;
                return false;
            }
            v = argv[++i];
            return true;
        };
        auto count = [&](size_t min, size_t max, size_t& out) {
            uint64_t n = 0;
            if (!value()) return false;
            if (!ParseNumber(v, max, n) || n < min) {
                error = arg + " takes a number from " + std::to_string(min) + " to " + std::to_string(max);
                return false;
            }
            out = size_t(n);
            return true;
        };
        auto decimal = [&](double min, double max, double& out) {
            if (!value()) return false;
            if (!ParseDecimal(v, min, max, out) || out <= 0) {
                error = arg + " takes a number above 0, at most " + std::to_string(int64_t(max));
                return false;
            }
            return true;
        };
        size_t n = 0;
        if (arg == "-h" || arg == "--help") {
            error.clear();
            return std::nullopt;
        } else if (arg == "--listen") {
            if (!value()) return std::nullopt;
            in_addr probe4{};
            in6_addr probe6{};
            if (inet_pton(AF_INET, v.c_str(), &probe4) != 1 && inet_pton(AF_INET6, v.c_str(), &probe6) != 1) {
                error = "not an IP address: " + v;
                return std::nullopt;
            }
            options.listenAddress = v;
        } else if (arg == "--http-port" || arg == "--udp-port") {
            if (!value()) return std::nullopt;
            uint16_t port = 0;
            if (!ParsePort(v, port)) {
                error = "not a port: " + v;
                return std::nullopt;
            }
            (arg == "--http-port" ? options.httpPort : options.udpPort) = port;
        } else if (arg == "--threads") {
            if (!count(1, 64, n)) return std::nullopt;
            options.threads = int(n);
        } else if (arg == "--max-header-bytes") {
            if (!count(256, 1 << 20, options.limits.headerBytes)) return std::nullopt;
        } else if (arg == "--max-body-bytes") {
            if (!count(0, 1 << 20, options.limits.bodyBytes)) return std::nullopt;
        } else if (arg == "--request-timeout") {
            if (!decimal(0, 3600, options.limits.requestSeconds)) return std::nullopt;
        } else if (arg == "--idle-timeout") {
            if (!decimal(0, 3600, options.limits.idleSeconds)) return std::nullopt;
        } else if (arg == "--max-connections") {
            if (!count(1, 1000000, options.limits.maxConnections)) return std::nullopt;
        } else if (arg == "--max-connections-per-address") {
            if (!count(1, 1000000, options.limits.maxPerAddress)) return std::nullopt;
        } else if (arg == "--max-connections-per-network") {
            if (!count(1, 1000000, options.limits.maxPerPrefix)) return std::nullopt;
        } else if (arg == "--rate") {
            if (!count(1, 1000000, n)) return std::nullopt;
            options.limits.rate = uint32_t(n);
        } else if (arg == "--burst") {
            if (!count(1, 1000000, n)) return std::nullopt;
            options.limits.burst = uint32_t(n);
        } else if (arg == "--redis") {
            if (!value()) return std::nullopt;
            options.redisUrl = v;
        } else if (arg == "--key-prefix") {
            if (!value()) return std::nullopt;
            bool printable = std::all_of(v.begin(), v.end(), [](char c) { return c > ' ' && c < 127; });
            if (v.size() > 64 || !printable) {
                error = "--key-prefix takes at most 64 printable characters without blanks";
                return std::nullopt;
            }
            options.keyPrefix = v;
        } else if (arg == "--redis-timeout") {
            if (!decimal(0, 60, options.redisTimeoutSeconds)) return std::nullopt;
        } else if (arg == "--ttl") {
            if (!count(1, 30 * 86400, n)) return std::nullopt;
            options.ttlSeconds = int(n);
        } else {
            error = "unknown option: " + arg;
            return std::nullopt;
        }
    }
    return options;
}

std::string QueryValue(std::string_view query, std::string_view key) {
    while (!query.empty()) {
        size_t amp = query.find('&');
        std::string_view pair = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
        size_t eq = pair.find('=');
        if (Decode(pair.substr(0, eq)) == key)
            return eq == std::string_view::npos ? std::string() : Decode(pair.substr(eq + 1));
    }
    return {};
}

std::string LogSafe(std::string_view text, size_t max) {
    std::string out;
    for (char c : text.substr(0, max)) out += (c >= ' ' && c < 127) ? c : '?';
    if (text.size() > max) out += "...";
    return out;
}

void StartAnswer(PairingStore& store, const std::string& remote, const std::string& type,
                 const std::string& port, const std::string& mode, const std::string& id, AnswerDone done) {
    uint64_t gameType = 0;
    uint16_t gamePort = 0;
    if (!ParseNumber(type, 255, gameType) || !ParsePort(port, gamePort) || gamePort == 0 ||
        (mode != "WANT_CONNECT" && mode != "SERVER_BUSY" && mode != "SERVER_NORESPONSE")) {
        HttpAnswer a;
        a.body = "Error";
        return done(std::move(a));
    }
    std::string why = id.empty() ? mode : mode + " about session " + LogSafe(id);
    store.Seek(remote, gamePort, int(gameType),
               [remote, port, why = std::move(why), done = std::move(done)](SeekResult answer) {
                   HttpAnswer a;
                   switch (answer.kind) {
                       case SeekResult::Serve:
                           a.log = "http " + remote + ":" + port + " waits as server (session " +
                                   answer.server.id + ", " + why + ")";
                           a.body = "Server";
                           break;
                       case SeekResult::Join:
                           a.log = "http " + remote + ":" + port + " paired with server " +
                                   answer.server.address + ":" + std::to_string(answer.server.port) +
                                   " (session " + answer.server.id + ", " + why + ")";
                           a.body = "Client/" + answer.server.address + "/" +
                                    std::to_string(answer.server.port) + "/" + answer.server.id;
                           break;
                       case SeekResult::Unavailable:
                           a.status = 503;
                           a.body = "Service Unavailable";
                           break;
                   }
                   done(std::move(a));
               });
}

void EndAnswer(PairingStore& store, const std::string& remote, const std::string& port,
               const std::string& mode, AnswerDone done) {
    HttpAnswer a;
    uint16_t gamePort = 0;
    if (!ParsePort(port, gamePort)) {
        a.body = "Error";
        return done(std::move(a));
    }
    if (mode != "Server") {
        a.body = "OK";
        return done(std::move(a));
    }
    store.End(remote, gamePort, [remote, port, done = std::move(done)](bool ok) {
        HttpAnswer a;
        if (ok) {
            a.body = "OK";
            a.log = "http " + remote + ":" + port + " ended its session as server";
        } else {
            a.status = 503;
            a.body = "Service Unavailable";
        }
        done(std::move(a));
    });
}

void Dispatch(PairingStore& store, std::string_view method, std::string_view target,
              const std::string& remote, AnswerDone done) {
    HttpAnswer a;
    size_t q = target.find('?');
    std::string_view path = target.substr(0, q);
    std::string_view query = q == std::string_view::npos ? std::string_view() : target.substr(q + 1);
    bool start = IsPage(path, "/start.asp");
    bool end = IsPage(path, "/end.asp");
    if (path == "/health") {
        if (method != "GET" && method != "HEAD") {
            a.status = 405;
            a.allow = "GET, HEAD";
            a.body = "Method Not Allowed";
            return done(std::move(a));
        }
        bool up = store.Reachable();
        a.status = up ? 200 : 503;
        a.body = up ? "OK" : "Service Unavailable";
        return done(std::move(a));
    }
    if (!start && !end) {
        a.status = 404;
        a.body = "Not Found";
        return done(std::move(a));
    }
    if (method != "GET") {
        a.status = 405;
        a.allow = "GET";
        a.body = "Method Not Allowed";
        a.log = "http " + remote + " refused: " + LogSafe(method, 16) + " " + LogSafe(path);
        return done(std::move(a));
    }
    if (start) {
        StartAnswer(store, remote, QueryValue(query, "type"), QueryValue(query, "port"),
                    QueryValue(query, "mode"), QueryValue(query, "ID"), std::move(done));
    } else {
        EndAnswer(store, remote, QueryValue(query, "port"), QueryValue(query, "mode"), std::move(done));
    }
}

void MatchmakerAnswer(PairingStore& store, const uint8_t* data, size_t size, const std::string& remote,
                      uint16_t port, FrameDone done) {
    static const Frame kNone{};
    if (size != kFrameSize || data[0] != kLookup || port == 0) return done(false, kNone, std::string());
    store.Seek(remote, port, data[1], [remote, port, done = std::move(done)](SeekResult answer) {
        Frame reply{};
        std::string from = "udp " + remote + ":" + std::to_string(port);
        switch (answer.kind) {
            case SeekResult::Serve:
                reply[0] = kBecomeServer;
                return done(true, reply, from + " waits as server (session " + answer.server.id + ")");
            case SeekResult::Join: {
                reply[0] = kRedirect;
                uint32_t p = answer.server.port;
                for (int i = 0; i < 4; ++i) reply[1 + i] = uint8_t(p >> (8 * i));
                // Bytes 5 to 345, NUL-terminated; an address is far shorter.
                std::string a = answer.server.address.substr(0, kMaxAddressLength);
                std::memcpy(reply.data() + 5, a.data(), a.size());
                return done(true, reply,
                            from + " paired with server " + answer.server.address + ":" + std::to_string(p) +
                                " (session " + answer.server.id + ")");
            }
            case SeekResult::Unavailable:
                break;
        }
        done(false, reply, from + " not answered: waiting list unreachable");
    });
}

TokenBuckets::TokenBuckets(uint32_t rate, uint32_t burst, size_t maxEntries)
    : rate_(rate), burst_(burst), maxEntries_(maxEntries) {}

uint64_t TokenBuckets::Ms(Time t) {
    return uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count());
}

bool TokenBuckets::Take(const std::string& key, Time now) {
    auto it = buckets_.find(key);
    if (it == buckets_.end()) {
        if (buckets_.size() >= maxEntries_) Prune(now);
        if (buckets_.size() >= maxEntries_) return false;
        it = buckets_.emplace(key, TokenBucket(rate_, burst_, Ms(now))).first;
    }
    return it->second.Take(Ms(now));
}

void TokenBuckets::Prune(Time now) {
    for (auto it = buckets_.begin(); it != buckets_.end();) {
        if (it->second.Full(Ms(now)))
            it = buckets_.erase(it);
        else
            ++it;
    }
}

RateLimitedLog::RateLimitedLog(double perSecond, double burst, Sink sink)
    : rate_(perSecond),
      burst_(burst),
      tokens_(burst),
      last_(std::chrono::steady_clock::now()),
      sink_(std::move(sink)) {}

void RateLimitedLog::Line(const std::string& text) {
    std::lock_guard lock(mutex_);
    auto now = std::chrono::steady_clock::now();
    tokens_ = std::min(burst_, tokens_ + std::chrono::duration<double>(now - last_).count() * rate_);
    last_ = now;
    if (tokens_ < 1) {
        ++dropped_;
        return;
    }
    tokens_ -= 1;
    if (dropped_) {
        sink_("(" + std::to_string(dropped_) + " log lines left out)");
        dropped_ = 0;
    }
    sink_(text);
}

void RateLimitedLog::Always(const std::string& text) {
    std::lock_guard lock(mutex_);
    sink_(text);
}

}  // namespace gin::lobby
