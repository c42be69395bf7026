// Pairing poisoning, before and after the lobby's probe and its limit per
// address prefix, in one run (loopback only; the lobby is a child process).
//
//   lobby_poison_bench [--quick]
//
// Attack: 250 UDP sources, each in a /24 of its own and within its budget
// (a lookup every 100 ms), register as waiting servers through the UDP
// matchmaker and never serve. Honest players (each an address of its own
// with a socket that answers echoes, as every game server does) ask the
// dispatcher; a player told "Client" counts as taken when the named server
// is an attacker; a player told "Server" waits up to 2 s for a client's
// probe (an attacker's lookup may take it off the list instead). Variants: the attackers ignore the lobby's
// echo (a forged source, or no game behind the port), or answer it (an attacker that receives at each address
// it uses), and all 250 in one /24.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "tests/tools/lobby/LobbyTestSupport.h"

using namespace gin::test;

namespace {

// Waits up to 20 ms for one datagram of a game frame's size on `fd`,
// answers it when it is an echo request and `answerEchoes`, and returns its
// kind (-1 for none).
int ReceiveOne(int fd, bool answerEchoes) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 20) <= 0) return -1;
    uint8_t in[351];
    sockaddr_in from{};
    socklen_t fl = sizeof from;
    ssize_t n = ::recvfrom(fd, in, sizeof in, 0, reinterpret_cast<sockaddr*>(&from), &fl);
    if (n != 350) return -1;
    if (in[0] == 245 && answerEchoes) ::sendto(fd, in, 350, 0, reinterpret_cast<sockaddr*>(&from), fl);
    return in[0];
}

struct Figures {
    int honest = 0, taken = 0, paired = 0, served = 0, servedJoined = 0;
};

Figures Run(const std::vector<std::string>& options, bool attackersAnswer, bool onePrefix, double seconds) {
    Figures f;
    LobbyProcess lobby;
    std::vector<std::string> o = options;
    o.insert(o.end(), {"--rate", "1000", "--burst", "1000"});
    if (!lobby.Start(GIN_LOBBY_PROGRAM, o)) {
        std::fprintf(stderr, "lobby did not start\n%s", lobby.process.Output().c_str());
        return f;
    }
    std::atomic<bool> stop{false};
    // The attackers.
    std::vector<std::thread> attackers;
    for (int i = 0; i < 250; ++i) {
        attackers.emplace_back([&, i] {
            std::string address =
                onePrefix ? "127.50.0." + std::to_string(1 + i) : "127.50." + std::to_string(1 + i) + ".1";
            uint16_t port = 0;
            int fd = BoundSocket(SOCK_DGRAM, port, address);
            if (fd < 0) return;
            sockaddr_in lobbyAt{};
            lobbyAt.sin_family = AF_INET;
            lobbyAt.sin_port = htons(lobby.udpPort);
            lobbyAt.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            uint8_t frame[350] = {250, 9};
            auto next = std::chrono::steady_clock::now();
            while (!stop) {
                if (std::chrono::steady_clock::now() >= next) {
                    ::sendto(fd, frame, sizeof frame, 0, reinterpret_cast<sockaddr*>(&lobbyAt),
                             sizeof lobbyAt);
                    next += std::chrono::milliseconds(100);
                }
                ReceiveOne(fd, attackersAnswer);
            }
            ::close(fd);
        });
    }
    std::this_thread::sleep_for(std::chrono::seconds(1));  // the attack is under way
    // Honest players, 16 at a time.
    std::atomic<int> honest{0}, taken{0}, paired{0}, served{0}, servedJoined{0};
    std::atomic<int> next{0};
    std::vector<std::thread> players;
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (int t = 0; t < 16; ++t) {
        players.emplace_back([&] {
            while (std::chrono::steady_clock::now() < end) {
                int k = next++;
                // Every player in a /24 of its own.
                std::string address =
                    "127." + std::to_string(60 + (k / 250) % 60) + "." + std::to_string(k % 250) + ".1";
                uint16_t port = 0;
                int fd = BoundSocket(SOCK_DGRAM, port, address);
                if (fd < 0) continue;
                std::atomic<bool> done{false}, joined{false};
                std::thread echo([&] {
                    while (!done)
                        if (ReceiveOne(fd, true) == 255)
                            joined = true;  // a client's probe: this server got its game
                });
                std::string target =
                    "/start.asp?type=9&port=" + std::to_string(port) + "&mode=WANT_CONNECT&ID=";
                std::string answer = FirstLine(HttpRequest(lobby.httpPort, "GET", target, address, 5000));
                ++honest;
                if (answer.rfind("Client/127.50.", 0) == 0) {
                    ++taken;
                } else if (answer.rfind("Client/", 0) == 0) {
                    // Probes the server it was sent to, as a client does.
                    ++paired;
                    size_t a = 7, b = answer.find('/', a), c = answer.find('/', b + 1);
                    sockaddr_in to{};
                    to.sin_family = AF_INET;
                    inet_pton(AF_INET, answer.substr(a, b - a).c_str(), &to.sin_addr);
                    to.sin_port = htons(uint16_t(std::atoi(answer.substr(b + 1, c - b - 1).c_str())));
                    uint8_t probe[350] = {255};
                    ::sendto(fd, probe, sizeof probe, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
                } else if (answer == "Server") {
                    // Waits up to two seconds for a client, then leaves.
                    ++served;
                    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
                    while (!joined && std::chrono::steady_clock::now() < until)
                        std::this_thread::sleep_for(std::chrono::milliseconds(10));
                    if (joined) ++servedJoined;
                    HttpRequest(lobby.httpPort, "GET",
                                "/end.asp?port=" + std::to_string(port) + "&mode=Server", address, 5000);
                }
                done = true;
                echo.join();
                ::close(fd);
            }
        });
    }
    for (auto& p : players) p.join();
    stop = true;
    for (auto& a : attackers) a.join();
    f.honest = honest;
    f.taken = taken;
    f.paired = paired;
    f.served = served;
    f.servedJoined = servedJoined;
    return f;
}

void Print(const char* name, const Figures& f) {
    std::printf(
        "%-36s honest seekers %5d: sent to an attacker %5d (%5.1f%%), to an honest server %5d, "
        "waited %5d (a client came for %d)\n",
        name, f.honest, f.taken, f.honest ? 100.0 * f.taken / f.honest : 0.0, f.paired, f.served,
        f.servedJoined);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
    double seconds = quick ? 2 : 10;
    RedisServer redis;
    const bool haveRedis = redis.Start();
    int run = 0;
    for (const char* store : {"memory", "Redis"}) {
        if (std::strcmp(store, "Redis") == 0 && !haveRedis) break;
        // Each variant on a list of its own.
        auto with = [&](std::vector<std::string> options) {
            if (std::strcmp(store, "Redis") == 0)
                options.insert(options.end(), {"--redis", redis.Url(), "--key-prefix",
                                               "poison" + std::to_string(run++) + ":"});
            return options;
        };
        const std::vector<std::string> before{"--no-probe", "--max-waiting-per-prefix", "0"};
        const std::vector<std::string> after{};
        std::printf("== pairing poisoning, %s store: 250 UDP sources registering as waiting servers ==\n",
                    store);
        Print("before (no probe, no prefix limit)", Run(with(before), false, false, seconds));
        Print("after, attackers ignore the echo", Run(with(after), false, false, seconds));
        Print("after, attackers answer the echo", Run(with(after), true, false, seconds));
        Print("after, answering, all in one /24", Run(with(after), true, true, seconds));
    }
    return 0;
}
