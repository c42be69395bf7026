#pragma once
// Helpers of the lobby's tests and benchmark: a redis-server of the test's
// own on a free port in a temporary folder, the lobby program as a child
// process, a blocking HTTP GET over loopback, and the memory a process uses.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace gin::test {

// A socket of `type` (SOCK_STREAM, SOCK_DGRAM) bound to a free port of
// `address` (any 127.x.y.z address is this machine's), the port in `port`;
// -1 when the address cannot be bound.
inline int BoundSocket(int type, uint16_t& port, const std::string& address = "127.0.0.1") {
    int fd = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    inet_pton(AF_INET, address.c_str(), &a.sin_addr);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    socklen_t n = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
    port = ntohs(a.sin_port);
    return fd;
}

// A TCP or UDP port that is free on 127.0.0.1 just now.
inline uint16_t FreePort(int type) {
    uint16_t port = 0;
    const int fd = BoundSocket(type, port);
    if (fd >= 0) ::close(fd);
    return port;
}
inline uint16_t FreeTcpPort() {
    return FreePort(SOCK_STREAM);
}
inline uint16_t FreeUdpPort() {
    return FreePort(SOCK_DGRAM);
}

// A connected TCP socket to 127.0.0.1:port, from `source` (any 127.x.y.z
// address is this machine's); -1 on failure.
inline int ConnectTcp(uint16_t port, const std::string& source = "127.0.0.1") {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    inet_pton(AF_INET, source.c_str(), &local.sin_addr);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
        ::close(fd);
        return -1;
    }
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

inline bool SendAll(int fd, const std::string& data) {
    size_t sent = 0;
    while (sent < data.size()) {
        ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return false;
        sent += size_t(n);
    }
    return true;
}

// Everything the peer sends until it closes or `ms` pass.
inline std::string ReadAll(int fd, int ms = 3000) {
    std::string out;
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    char buf[4096];
    while (std::chrono::steady_clock::now() < end) {
        pollfd p{fd, POLLIN, 0};
        int left =
            int(std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now())
                    .count());
        if (::poll(&p, 1, std::max(left, 1)) <= 0) break;
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) break;
        out.append(buf, size_t(n));
    }
    return out;
}

// Whether the peer closed the connection within `ms` (what it still sent
// before is read and dropped).
inline bool ClosedByPeer(int fd, int ms = 3000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    char buf[4096];
    while (std::chrono::steady_clock::now() < end) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 10) <= 0) continue;
        if (::recv(fd, buf, sizeof buf, 0) <= 0) return true;
    }
    return false;
}

// One whole answer (header and the body its Content-Length announces), or
// what came until the peer closed or `ms` passed.
inline std::string ReadResponse(int fd, int ms = 5000) {
    std::string out;
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    char c;
    while (std::chrono::steady_clock::now() < end) {
        size_t head = out.find("\r\n\r\n");
        if (head != std::string::npos) {
            size_t at = out.find("Content-Length: ");
            size_t length =
                at == std::string::npos || at > head ? 0 : size_t(std::atol(out.c_str() + at + 16));
            if (out.size() >= head + 4 + length) break;
        }
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 10) <= 0) continue;
        if (::recv(fd, &c, 1, 0) != 1) break;
        out += c;
    }
    return out;
}

struct HttpReply {
    int status = 0;  // 0: no answer
    std::string head;
    std::string body;
};

inline HttpReply ParseReply(const std::string& raw) {
    HttpReply r;
    size_t split = raw.find("\r\n\r\n");
    if (raw.compare(0, 5, "HTTP/") != 0 || split == std::string::npos) return r;
    r.head = raw.substr(0, split);
    r.body = raw.substr(split + 4);
    r.status = std::atoi(raw.c_str() + raw.find(' ') + 1);
    return r;
}

// One request on its own connection ("Connection: close").
inline HttpReply HttpRequest(uint16_t port, const std::string& method, const std::string& target,
                             const std::string& source = "127.0.0.1", int ms = 3000) {
    int fd = ConnectTcp(port, source);
    if (fd < 0) return {};
    SendAll(fd, method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    HttpReply r = ParseReply(ReadAll(fd, ms));
    ::close(fd);
    return r;
}
inline std::string FirstLine(const HttpReply& r) {
    return r.body.substr(0, r.body.find("\r\n"));
}

// Memory of a running process in KiB: "VmRSS" now, "VmHWM" its peak.
inline long ProcessMemoryKiB(pid_t pid, const char* field = "VmRSS") {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::strlen(field) + 1);
    return -1;
}

// A child process with its standard error read line by line by a thread.
class ChildProcess {
  public:
    ChildProcess() = default;
    ChildProcess(const ChildProcess&) = delete;
    ~ChildProcess() { Stop(); }
    bool Spawn(const std::vector<std::string>& argv) {
        int pipeFds[2];
        if (::pipe2(pipeFds, O_CLOEXEC) != 0) return false;
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        pid_t parent = ::getpid();
        pid_ = ::fork();
        if (pid_ == 0) {
            // The child ends with the test, even when the test crashes.
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (::getppid() != parent) ::_exit(127);
            ::dup2(pipeFds[1], 1);
            ::dup2(pipeFds[1], 2);
            ::execv(args[0], args.data());
            ::_exit(127);
        }
        ::close(pipeFds[1]);
        if (pid_ < 0) {
            ::close(pipeFds[0]);
            return false;
        }
        reader_ = std::thread([this, fd = pipeFds[0]] {
            std::string pending;
            char buf[4096];
            for (;;) {
                ssize_t n = ::read(fd, buf, sizeof buf);
                if (n <= 0) break;
                std::lock_guard lock(mutex_);
                pending.append(buf, size_t(n));
                for (size_t nl; (nl = pending.find('\n')) != std::string::npos; pending.erase(0, nl + 1))
                    lines_.push_back(pending.substr(0, nl));
            }
            ::close(fd);
        });
        return true;
    }
    // The first output line containing `text`, waiting up to `ms`.
    std::optional<std::string> WaitForLine(const std::string& text, int ms = 10000) {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        do {
            {
                std::lock_guard lock(mutex_);
                for (const auto& l : lines_)
                    if (l.find(text) != std::string::npos) return l;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        } while (std::chrono::steady_clock::now() < end && Running());
        std::lock_guard lock(mutex_);
        for (const auto& l : lines_)
            if (l.find(text) != std::string::npos) return l;
        return std::nullopt;
    }
    size_t CountLines(const std::string& text) {
        std::lock_guard lock(mutex_);
        size_t n = 0;
        for (const auto& l : lines_) n += l.find(text) != std::string::npos;
        return n;
    }
    std::string Output() {
        std::lock_guard lock(mutex_);
        std::string all;
        for (const auto& l : lines_) all += l + "\n";
        return all;
    }
    bool Running() {
        if (pid_ <= 0) return false;
        int status = 0;
        pid_t r = ::waitpid(pid_, &status, WNOHANG);
        if (r == pid_) {
            exitStatus_ = status;
            pid_ = -1;
            return false;
        }
        return true;
    }
    // Waits for the end; the exit code, or -1.
    int Wait(int ms = 10000) {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (Running() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (Running()) return -1;
        if (reader_.joinable()) reader_.join();
        return WIFEXITED(exitStatus_) ? WEXITSTATUS(exitStatus_) : -1;
    }
    void Signal(int sig) {
        if (pid_ > 0) ::kill(pid_, sig);
    }
    void Stop(int sig = SIGTERM) {
        if (Running()) {
            Signal(sig);
            if (Wait(5000) == -1 && Running()) {
                Signal(SIGKILL);
                Wait(5000);
            }
        }
        if (reader_.joinable()) reader_.join();
    }
    pid_t Pid() const { return pid_; }

  private:
    pid_t pid_ = -1;
    int exitStatus_ = 0;
    std::thread reader_;
    std::mutex mutex_;
    std::vector<std::string> lines_;
};

// A redis-server of the test's own: 127.0.0.1 on a free port, its files in
// a temporary folder, no persistence unless asked for (append-only file).
class RedisServer {
  public:
    explicit RedisServer(bool appendOnly = false) : appendOnly_(appendOnly) {
        char pattern[] = "/tmp/gin-redis-XXXXXX";
        dir_ = ::mkdtemp(pattern);
    }
    ~RedisServer() {
        process_.reset();
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    bool Start() {
        for (int attempt = 0; attempt < 5; ++attempt) {
            if (port_ == 0 || attempt > 0) port_ = FreeTcpPort();
            if (Launch()) return true;
        }
        return false;
    }
    // Stops (SIGTERM: an append-only file is written out) and starts again on
    // the same port with the same folder.
    bool Restart() {
        Stop();
        for (int attempt = 0; attempt < 20; ++attempt) {
            if (Launch()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }
    void Stop() { process_.reset(); }
    uint16_t Port() const { return port_; }
    std::string Url(int db = 0) const {
        return "redis://127.0.0.1:" + std::to_string(port_) + (db ? "/" + std::to_string(db) : "");
    }
    // One command in Redis's inline form; the first line of the reply.
    std::string Command(const std::string& inlineCommand) const {
        int fd = ConnectTcp(port_);
        if (fd < 0) return "";
        SendAll(fd, inlineCommand + "\r\n");
        std::string reply;
        char c;
        while (::recv(fd, &c, 1, 0) == 1 && c != '\n') reply += c;
        ::close(fd);
        if (!reply.empty() && reply.back() == '\r') reply.pop_back();
        return reply;
    }

  private:
    bool Launch() {
        process_ = std::make_unique<ChildProcess>();
        std::vector<std::string> argv{"/usr/bin/redis-server",
                                      "--port",
                                      std::to_string(port_),
                                      "--bind",
                                      "127.0.0.1",
                                      "--dir",
                                      dir_,
                                      "--save",
                                      "",
                                      "--appendonly",
                                      appendOnly_ ? "yes" : "no",
                                      "--appendfsync",
                                      "always",
                                      "--daemonize",
                                      "no",
                                      "--enable-debug-command",
                                      "local",
                                      "--loglevel",
                                      "warning"};
        if (!process_->Spawn(argv)) return false;
        for (int i = 0; i < 500 && process_->Running(); ++i) {
            if (Command("PING") == "+PONG") return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        process_.reset();
        return false;
    }
    bool appendOnly_;
    std::string dir_;
    uint16_t port_ = 0;
    std::unique_ptr<ChildProcess> process_;
};

// A stall of a Redis: "DEBUG SLEEP 3" (the whole server sleeps) or "CLIENT
// PAUSE 3000 WRITE" (every command that writes waits), sent on a connection
// of its own; StillOn() tells, without waiting, that Redis has not yet come
// back (the sleep's own answer, or that of a write sent after the pause, has
// not arrived).
class RedisStall {
  public:
    RedisStall(const RedisServer& redis, const std::string& command) : fd_(ConnectTcp(redis.Port())) {
        SendAll(fd_, command + "\r\n");
        if (command.rfind("CLIENT PAUSE", 0) == 0) {
            ReadLine();  // +OK at once
            SendAll(fd_, "SET gin-stall-probe 1\r\n");
            return;
        }
        // The sleep has begun once a PING goes unanswered.
        int probe = ConnectTcp(redis.Port());
        for (int i = 0; i < 100; ++i) {
            SendAll(probe, "PING\r\n");
            pollfd p{probe, POLLIN, 0};
            if (::poll(&p, 1, 200) == 0) break;
            char buf[64];
            ::recv(probe, buf, sizeof buf, 0);
        }
        ::close(probe);
    }
    ~RedisStall() { ::close(fd_); }
    bool StillOn() {
        pollfd p{fd_, POLLIN, 0};
        return ::poll(&p, 1, 0) == 0;
    }
    // Waits for Redis to come back; false when it did not within `ms`.
    bool WaitUntilOver(int ms = 10000) {
        pollfd p{fd_, POLLIN, 0};
        return ::poll(&p, 1, ms) == 1 && ReadLine() == "+OK";
    }

  private:
    std::string ReadLine() {
        std::string line;
        char c;
        while (::recv(fd_, &c, 1, 0) == 1 && c != '\n') line += c;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        return line;
    }
    int fd_;
};

// The lobby program as a child, on free ports; its ports come from its first
// log line.
class LobbyProcess {
  public:
    bool Start(const std::string& program, std::vector<std::string> options) {
        std::vector<std::string> argv{program, "--http-port", "0", "--udp-port", "0"};
        argv.insert(argv.end(), options.begin(), options.end());
        if (!process.Spawn(argv)) return false;
        auto line = process.WaitForLine("dispatcher on http://");
        if (!line) return false;
        size_t at = line->find("http://127.0.0.1:");
        size_t udp = line->find("udp 127.0.0.1:");
        if (at == std::string::npos || udp == std::string::npos) return false;
        httpPort = uint16_t(std::atoi(line->c_str() + at + 17));
        udpPort = uint16_t(std::atoi(line->c_str() + udp + 14));
        return true;
    }
    ChildProcess process;
    uint16_t httpPort = 0;
    uint16_t udpPort = 0;
};

}  // namespace gin::test
