#pragma once
// A matchmaking service for the game: the HTTP dispatcher (start.asp,
// end.asp, health) and the UDP matchmaker on one event loop, sharing one
// list of game servers that wait for a client (see Store.h for the pairing
// rules). Every resource a client can hold is bounded (LobbyCore.h: Limits).

#include <functional>
#include <memory>
#include <string>

#include "tools/lobby/LobbyCore.h"
#include "tools/lobby/Store.h"

namespace gin::lobby {

class Lobby {
  public:
    Lobby();
    ~Lobby();
    // Opens the waiting list (Redis must answer), binds both ports and starts
    // serving on background threads.
    bool Start(const Options& options, std::string& error);
    void Stop();
    uint16_t HttpPort() const { return httpPort_; }
    uint16_t UdpPort() const { return udpPort_; }

    // The dispatcher's answers, also for tests without sockets.
    std::string HandleStart(const std::string& remote, const std::string& type, const std::string& port,
                            const std::string& mode, const std::string& id);
    std::string HandleEnd(const std::string& remote, const std::string& port, const std::string& mode);

    // Where log lines go (standard error unless set before Start).
    void SetLogSink(std::function<void(const std::string&)> sink) { sink_ = std::move(sink); }

    struct Front;  // the sockets and connections, inside Lobby.cpp

  private:
    std::function<void(const std::string&)> sink_;
    std::unique_ptr<RateLimitedLog> log_;
    std::unique_ptr<PairingStore> store_;
    std::unique_ptr<Front> front_;
    uint16_t httpPort_ = 0;
    uint16_t udpPort_ = 0;
};

}  // namespace gin::lobby
