/*
 * Answers seekers through two front ends, an httplib server and a poll loop on a UDP socket, each
 * started on its own thread. Both reduce a request to an address, a port and a game type, call
 * Pairing::Seek under mutex_, and encode the answer as a line of text or a fixed-size frame.
 * Pairing has no lock of its own, so its callers here must hold that mutex. Start binds both
 * sockets and makes the wake pipe before it launches the threads; Stop ends and joins them before
 * it closes what they use, and also clears up after a Start that failed half way.
 */
#include "Lobby.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <httplib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <iostream>

namespace gin::lobby {

namespace {

constexpr size_t kFrameSize = 350;
constexpr uint8_t kLookup = 250;
constexpr uint8_t kBecomeServer = 253;
constexpr uint8_t kRedirect = 254;
constexpr size_t kMaxWaiting = 1000;

// Takes plain decimal digits only, so a sign or a blank is refused; `value` is left untouched on
// failure.
bool ParseNumber(const std::string& text, uint32_t max, uint32_t& value) {
    // Ten digits at most keep v within 9999999999, far inside 64 bits, so the sum cannot wrap
    // before the range check. Leading zeros count towards the ten.
    if (text.empty() || text.size() > 10) return false;
    uint64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + uint64_t(c - '0');
    }
    if (v > max) return false;
    value = uint32_t(v);
    return true;
}

// Zero passes here because the command line uses it for "any free port"; HandleStart refuses it
// separately.
bool ParsePort(const std::string& text, uint16_t& port) {
    uint32_t v = 0;
    if (!ParseNumber(text, 65535, v)) return false;
    port = uint16_t(v);
    return true;
}

void Log(const std::string& line) {
    std::cerr << "lobby: " << line << std::endl;
}

}  // namespace

const char* Usage() {
    return "usage: lobby [--listen ADDRESS] [--http-port PORT] [--udp-port PORT]\n"
           "\n"
           "A matchmaking service for gin: the HTTP dispatcher (GET /start.asp, /end.asp)\n"
           "and the UDP matchmaker.\n"
           "\n"
           "  --listen ADDRESS   IPv4 address to listen on (default 127.0.0.1;\n"
           "                     0.0.0.0 for all addresses)\n"
           "  --http-port PORT   dispatcher port (default 8080; 0 picks a free one)\n"
           "  --udp-port PORT    matchmaker port (default 8100; 0 picks a free one)\n"
           "  -h, --help         this text\n"
           "\n"
           "Each pairing is logged on standard error.\n";
}

// An empty optional has two meanings: with `error` set the input was bad, with `error` empty help
// was asked for. main picks its exit code by that.
std::optional<Options> ParseOptions(int argc, char** argv, std::string& error) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // Moves `i` on to the value, so the loop's own ++i lands on the next option: "--udp-port"
        // at 1 reads its value at 2 and parsing resumes at 3.
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) {
                error = "missing value after " + arg;
                return false;
            }
            out = argv[++i];
            return true;
        };
        std::string v;
        if (arg == "--listen") {
            if (!value(v)) return std::nullopt;
            // Only tests the syntax; the text itself is kept and Start converts it again.
            in_addr probe{};
            if (inet_pton(AF_INET, v.c_str(), &probe) != 1) {
                error = "not an IPv4 address: " + v;
                return std::nullopt;
            }
            options.listenAddress = v;
        } else if (arg == "--http-port" || arg == "--udp-port") {
            if (!value(v)) return std::nullopt;
            uint16_t port = 0;
            if (!ParsePort(v, port)) {
                error = "not a port: " + v;
                return std::nullopt;
            }
            (arg == "--http-port" ? options.httpPort : options.udpPort) = port;
        } else {
            error = arg == "-h" || arg == "--help" ? "" : "unknown option: " + arg;
            return std::nullopt;
        }
    }
    return options;
}

// --- Pairing --------------------------------------------------------------

void Pairing::Forget(const std::string& address, uint16_t port) {
    // remove_if keeps the order of the remaining entries, which Seek relies on to find the longest
    // waiting server first.
    waiting_.erase(std::remove_if(waiting_.begin(), waiting_.end(),
                                  [&](const Server& s) { return s.address == address && s.port == port; }),
                   waiting_.end());
}

// Forgetting the seeker first also keeps it from being paired with its own entry. Example: A asks
// for type 3 on an empty list and waits with id 1; B asks for type 3 and gets A's entry, leaving
// the list empty; if B asks again, it waits itself, with id 2.
Pairing::Answer Pairing::Seek(const std::string& address, uint16_t port, int type) {
    // A seeker that asks again is not waiting any more.
    Forget(address, port);
    auto it = std::find_if(waiting_.begin(), waiting_.end(), [&](const Server& s) { return s.type == type; });
    if (it != waiting_.end()) {
        // Copied before the erase, which invalidates the iterator.
        Answer answer{false, *it};
        waiting_.erase(it);
        return answer;
    }
    Server server{address, port, type, std::to_string(nextId_++)};
    // At the limit the longest waiting entry makes room, whatever its type.
    if (waiting_.size() >= kMaxWaiting) waiting_.pop_front();
    waiting_.push_back(server);
    return Answer{true, server};
}

void Pairing::End(const std::string& address, uint16_t port) {
    Forget(address, port);
}

// --- Lobby ----------------------------------------------------------------

struct Lobby::Http {
    httplib::Server server;
};

// Defined here rather than in the header because unique_ptr needs the complete Http to delete it.
Lobby::Lobby() = default;

// Destroying a thread that is still joinable would terminate the program.
Lobby::~Lobby() {
    Stop();
}

std::string Lobby::HandleStart(const std::string& remote, const std::string& type, const std::string& port,
                               std::string mode, const std::string& id) {
    uint32_t gameType = 0;
    uint16_t gamePort = 0;
    // The limit of 255 gives HTTP the same range of types as the single type byte of a UDP frame.
    if (!ParseNumber(type, 255, gameType) || !ParsePort(port, gamePort) || gamePort == 0) return "Error";
    // The mode is checked and logged but does not alter the pairing: an offered server has already
    // left the list, so a retry needs no special case.
    if (mode != "WANT_CONNECT" && mode != "SERVER_BUSY" && mode != "SERVER_NORESPONSE") return "Error";
    if (!id.empty()) mode += " about session " + id;
    std::lock_guard lock(mutex_);
    Pairing::Answer answer = pairing_.Seek(remote, gamePort, int(gameType));
    if (answer.becomeServer) {
        Log("http " + remote + ":" + port + " waits as server (session " + answer.server.id + ", " + mode +
            ")");
        return "Server";
    }
    Log("http " + remote + ":" + port + " paired with server " + answer.server.address + ":" +
        std::to_string(answer.server.port) + " (session " + answer.server.id + ", " + mode + ")");
    return "Client/" + answer.server.address + "/" + std::to_string(answer.server.port) + "/" +
           answer.server.id;
}

// Modes other than "Server" change nothing and still get "OK", as does a server that is not on the
// list.
std::string Lobby::HandleEnd(const std::string& remote, const std::string& port, const std::string& mode) {
    uint16_t gamePort = 0;
    if (!ParsePort(port, gamePort)) return "Error";
    if (mode == "Server") {
        std::lock_guard lock(mutex_);
        pairing_.End(remote, gamePort);
        Log("http " + remote + ":" + port + " ended its session as server");
    }
    return "OK";
}

bool Lobby::Start(const Options& options, std::string& error) {
    listen_ = options.listenAddress;

    // UDP matchmaker.
    udpSocket_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(options.udpPort);
    // The order matters: a failed socket call skips the rest, and bind runs only once the address
    // is filled in.
    if (udpSocket_ < 0 || inet_pton(AF_INET, listen_.c_str(), &address.sin_addr) != 1 ||
        ::bind(udpSocket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        error = "cannot bind UDP " + listen_ + ":" + std::to_string(options.udpPort) + ": " +
                std::strerror(errno);
        Stop();
        return false;
    }
    // Reads back the port actually bound, which differs from the option when that was 0.
    socklen_t length = sizeof address;
    ::getsockname(udpSocket_, reinterpret_cast<sockaddr*>(&address), &length);
    udpPort_ = ntohs(address.sin_port);
    if (::pipe2(wakePipe_, O_CLOEXEC) != 0) {
        error = "cannot make a pipe";
        Stop();
        return false;
    }

    // HTTP dispatcher.
    http_ = std::make_unique<Http>();
    // Under any path, so that the base address may name a folder.
    http_->server.Get(R"((?:/.*)?/start\.asp)", [this](const httplib::Request& req, httplib::Response& res) {
        // A missing parameter arrives as an empty string, so without a type or port the answer is
        // "Error".
        res.set_content(HandleStart(req.remote_addr, req.get_param_value("type"), req.get_param_value("port"),
                                    req.get_param_value("mode"), req.get_param_value("ID")) +
                            "\r\n",
                        "text/plain");
    });
    http_->server.Get(R"((?:/.*)?/end\.asp)", [this](const httplib::Request& req, httplib::Response& res) {
        res.set_content(
            HandleEnd(req.remote_addr, req.get_param_value("port"), req.get_param_value("mode")) + "\r\n",
            "text/plain");
    });
    if (options.httpPort == 0) {
        int port = http_->server.bind_to_any_port(listen_);
        if (port <= 0) {
            error = "cannot bind HTTP " + listen_;
            Stop();
            return false;
        }
        httpPort_ = uint16_t(port);
    } else {
        if (!http_->server.bind_to_port(listen_, options.httpPort)) {
            error = "cannot bind HTTP " + listen_ + ":" + std::to_string(options.httpPort);
            Stop();
            return false;
        }
        httpPort_ = options.httpPort;
    }
    // Started last, so the failure paths above have no running thread to deal with.
    httpThread_ = std::thread([this] { http_->server.listen_after_bind(); });
    udpThread_ = std::thread([this] { RunUdp(); });
    Log("dispatcher on http://" + listen_ + ":" + std::to_string(httpPort_) + ", matchmaker on udp " +
        listen_ + ":" + std::to_string(udpPort_));
    return true;
}

void Lobby::RunUdp() {
    // The spare byte exposes oversized datagrams: one of 400 bytes is cut to 351 and fails the
    // length test, where a 350-byte buffer would let it pass.
    std::array<uint8_t, kFrameSize + 1> buffer{};
    for (;;) {
        pollfd fds[2] = {{udpSocket_, POLLIN, 0}, {wakePipe_[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // Tested before the socket, so a stop wins over requests still queued.
        if (fds[1].revents) return;
        if (!(fds[0].revents & POLLIN)) continue;
        sockaddr_in from{};
        socklen_t length = sizeof from;
        ssize_t n = ::recvfrom(udpSocket_, buffer.data(), buffer.size(), 0,
                               reinterpret_cast<sockaddr*>(&from), &length);
        // Also drops a failed receive, which returns -1.
        if (n != ssize_t(kFrameSize) || buffer[0] != kLookup) continue;
        char text[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &from.sin_addr, text, sizeof text);
        std::string remote = text;
        uint16_t port = ntohs(from.sin_port);

        // Zero-filled, so unused bytes are defined and the address text below ends in a zero.
        std::array<uint8_t, kFrameSize> reply{};
        Pairing::Answer answer;
        {
            std::lock_guard lock(mutex_);
            answer = pairing_.Seek(remote, port, buffer[1]);
        }
        if (answer.becomeServer) {
            reply[0] = kBecomeServer;
            Log("udp " + remote + ":" + std::to_string(port) + " waits as server (session " +
                answer.server.id + ")");
        } else {
            reply[0] = kRedirect;
            uint32_t p = answer.server.port;
            // Lowest byte first: port 8100 (0x1FA4) becomes A4 1F 00 00 in bytes 1 to 4.
            for (int i = 0; i < 4; ++i) reply[1 + i] = uint8_t(p >> (8 * i));
            // At most 340 characters from offset 5 end before byte 345, inside the 350-byte frame.
            std::string a = answer.server.address.substr(0, kFrameSize - 6 - 4);
            std::memcpy(reply.data() + 5, a.data(), a.size());
            Log("udp " + remote + ":" + std::to_string(port) + " paired with server " +
                answer.server.address + ":" + std::to_string(answer.server.port) + " (session " +
                answer.server.id + ")");
        }
        ::sendto(udpSocket_, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&from), length);
    }
}

// May be called repeatedly: handles are reset and joined threads are no longer joinable, so the
// destructor's call after main's finds nothing to do.
void Lobby::Stop() {
    if (http_) http_->server.stop();
    if (wakePipe_[1] >= 0) {
        // The value is not read; a readable pipe is enough to end the poll, which has no timeout.
        char c = 1;
        (void)!::write(wakePipe_[1], &c, 1);
    }
    if (httpThread_.joinable()) httpThread_.join();
    if (udpThread_.joinable()) udpThread_.join();
    // Only after the join, since the HTTP thread runs inside this object.
    http_.reset();
    for (int& fd : wakePipe_) {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
    if (udpSocket_ >= 0) ::close(udpSocket_);
    udpSocket_ = -1;
}

}  // namespace gin::lobby
