// netlab_flaky: a lossy front for the lobby's HTTP pages in the test bed.
// It listens on ADDRESS:PORT and answers a share of the requests with
// "503 Service Unavailable" itself; the others go to the lobby at
// TARGET:TPORT and its answer comes back unchanged. Each connection carries
// one request: the request is sent on with "Connection: close", so that the
// lobby's answer ends where its connection does.
//
//   netlab_flaky ADDRESS PORT TARGET TPORT [PERCENT] [SEED] [PREFIX]
//
// The first candidate is always refused, so that every run refuses at least
// one; then PERCENT (default 33) of them, chosen by a generator seeded with
// SEED (default 1). With PREFIX, only requests for a path that starts with
// it are candidates for refusal. Prints "refused N forwarded M" for every
// request on standard output, with the wall-clock time in milliseconds.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <random>
#include <string>
#include <thread>

namespace {

constexpr size_t kMaxHead = 16384;

long long WallMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

bool SendAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = send(fd, data, size, MSG_NOSIGNAL);
        if (n <= 0) return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

// The request head up to its blank line (requests here have no body), or
// empty when the peer closed or sent too much first.
std::string ReadHead(int fd) {
    std::string head;
    char buffer[2048];
    while (head.find("\r\n\r\n") == std::string::npos) {
        if (head.size() > kMaxHead) return {};
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) return {};
        head.append(buffer, size_t(n));
    }
    return head.substr(0, head.find("\r\n\r\n") + 4);
}

// The head with every Connection field left out and "Connection: close" added.
std::string Closing(const std::string& head) {
    std::string out;
    size_t at = 0;
    while (at < head.size()) {
        size_t end = head.find("\r\n", at);
        if (end == std::string::npos) end = head.size();
        const std::string line = head.substr(at, end - at);
        at = end + 2;
        if (line.empty()) break;
        if (strncasecmp(line.c_str(), "connection:", 11) == 0) continue;
        out += line + "\r\n";
    }
    return out + "Connection: close\r\n\r\n";
}

struct Front {
    sockaddr_in target{};
    int percent = 33;
    std::string prefix;
    std::mt19937 random;
    std::mutex mutex;
    unsigned long refused = 0;
    unsigned long forwarded = 0;

    bool Refuse() {
        std::lock_guard<std::mutex> lock(mutex);
        const bool refuse = refused + forwarded == 0 || int(random() % 100) < percent;
        (refuse ? refused : forwarded)++;
        std::printf("%lld refused %lu forwarded %lu\n", WallMs(), refused, forwarded);
        std::fflush(stdout);
        return refuse;
    }

    void Serve(int client) {
        const std::string head = ReadHead(client);
        if (head.empty()) return;
        const size_t blank = head.find(' ');
        const bool candidate = prefix.empty() || (blank != std::string::npos &&
                                                  head.compare(blank + 1, prefix.size(), prefix) == 0);
        if (candidate && Refuse()) {
            static const char kRefusal[] =
                "HTTP/1.1 503 Service Unavailable\r\nContent-Type: text/plain\r\nContent-Length: 19\r\n"
                "Connection: close\r\n\r\nService Unavailable";
            SendAll(client, kRefusal, sizeof kRefusal - 1);
            return;
        }
        const int lobby = socket(AF_INET, SOCK_STREAM, 0);
        if (lobby < 0) return;
        if (connect(lobby, reinterpret_cast<const sockaddr*>(&target), sizeof target) == 0) {
            const std::string request = Closing(head);
            if (SendAll(lobby, request.data(), request.size())) {
                char buffer[4096];
                ssize_t n;
                while ((n = recv(lobby, buffer, sizeof buffer, 0)) > 0)
                    if (!SendAll(client, buffer, size_t(n))) break;
            }
        }
        close(lobby);
    }
};

bool Address(const char* host, const char* port, sockaddr_in& out) {
    out = {};
    out.sin_family = AF_INET;
    char* end = nullptr;
    const long number = std::strtol(port, &end, 10);
    if (*end != '\0' || number < 1 || number > 65535) return false;
    out.sin_port = htons(std::uint16_t(number));
    return inet_pton(AF_INET, host, &out.sin_addr) == 1;
}

}  // namespace

int main(int argc, char** argv) {
    Front front;
    sockaddr_in listenAddress{};
    if (argc < 5 || argc > 8 || !Address(argv[1], argv[2], listenAddress) ||
        !Address(argv[3], argv[4], front.target)) {
        std::fprintf(stderr, "usage: netlab_flaky ADDRESS PORT TARGET TPORT [PERCENT] [SEED] [PREFIX]\n");
        return 2;
    }
    if (argc > 5) front.percent = std::atoi(argv[5]);
    front.random.seed(argc > 6 ? unsigned(std::strtoul(argv[6], nullptr, 10)) : 1u);
    if (argc > 7) front.prefix = argv[7];
    std::signal(SIGPIPE, SIG_IGN);
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    const int on = 1;
    setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (listener < 0 ||
        bind(listener, reinterpret_cast<const sockaddr*>(&listenAddress), sizeof listenAddress) != 0 ||
        listen(listener, 64) != 0) {
        std::perror("netlab_flaky");
        return 1;
    }
    for (;;) {
        const int client = accept(listener, nullptr, nullptr);
        if (client < 0) continue;
        std::thread([&front, client] {
            front.Serve(client);
            close(client);
        }).detach();
    }
}
