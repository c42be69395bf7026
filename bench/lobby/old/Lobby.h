#pragma once
// A small matchmaking service for the game: the HTTP dispatcher
// (start.asp, end.asp) and the UDP matchmaker, sharing one list of game
// servers that wait for a client.
//
// Pairing: a seeker becomes a waiting server when none of its game type
// waits; otherwise it is sent to the oldest waiting server, which is then
// taken off the list (it will have its client). A seeker that reports the
// offered server busy or silent is offered the next one, or made a server.
// end.asp with mode=Server forgets that server.

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace gin::lobby {

struct Options {
    std::string listenAddress = "127.0.0.1";
    uint16_t httpPort = 8080;  // 0: any free port
    uint16_t udpPort = 8100;   // 0: any free port
};

// Parses the command line; nothing on bad input (with `error` set).
std::optional<Options> ParseOptions(int argc, char** argv, std::string& error);
const char* Usage();

// The pairing rules alone, without sockets.
class Pairing {
  public:
    struct Server {
        std::string address;
        uint16_t port = 0;
        int type = 0;
        std::string id;
    };
    struct Answer {
        bool becomeServer = true;
        Server server;  // the server to join when !becomeServer
    };

    // A side at (address, port) wants a game of `type`. A server it was
    // offered before (and now reports busy or silent) is off the list already.
    Answer Seek(const std::string& address, uint16_t port, int type);
    // The server at (address, port) has ended its session.
    void End(const std::string& address, uint16_t port);
    size_t WaitingCount() const { return waiting_.size(); }

  private:
    void Forget(const std::string& address, uint16_t port);
    std::deque<Server> waiting_;
    uint64_t nextId_ = 1;
};

class Lobby {
  public:
    Lobby();
    ~Lobby();
    // Binds both ports and starts serving on background threads.
    bool Start(const Options& options, std::string& error);
    void Stop();
    uint16_t HttpPort() const { return httpPort_; }
    uint16_t UdpPort() const { return udpPort_; }

    // The HTTP answers, also used by the tests.
    std::string HandleStart(const std::string& remote, const std::string& type, const std::string& port,
                            std::string mode, const std::string& id);
    std::string HandleEnd(const std::string& remote, const std::string& port, const std::string& mode);

  private:
    struct Http;
    void RunUdp();

    std::mutex mutex_;
    Pairing pairing_;
    std::unique_ptr<Http> http_;
    std::thread httpThread_;
    std::thread udpThread_;
    int udpSocket_ = -1;
    int wakePipe_[2] = {-1, -1};
    uint16_t httpPort_ = 0;
    uint16_t udpPort_ = 0;
    std::string listen_;
};

}  // namespace gin::lobby
