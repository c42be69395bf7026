#pragma once
// The lobby's own check that a new waiting server really receives at the
// address and port it gave: a FRAME_ECHO sent from a fresh UDP socket on a
// port the kernel picks at random, connected to the server, so that only an
// answer from that address and port, to that port, counts. Every game server
// answers an echo (in any role, from any source), so this asks nothing new
// of a peer. A source that cannot receive there (a forged UDP source, a
// port with nobody behind it) is never offered to a seeker.

#include <cstddef>
#include <functional>
#include <memory>

#include <boost/asio/io_context.hpp>

#include "tools/lobby/Store.h"

namespace gin::lobby {

class Prober {
  public:
    using Verified = std::function<void(const WaitingServer&)>;
    Prober(boost::asio::io_context& ioc, Verified verified, size_t maxInFlight = 4096);
    ~Prober();
    // Starts a probe; dropped when too many are under way. An answer calls
    // `answered` when given, else the Verified of the constructor.
    void Probe(const WaitingServer& server, std::function<void()> answered = nullptr);
    size_t InFlight() const;

    struct State;  // inside Probe.cpp

  private:
    std::shared_ptr<State> state_;
};

}  // namespace gin::lobby
