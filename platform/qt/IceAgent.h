#pragma once
// One ICE agent (libnice) with one stream of one UDP component, driven from
// Qt's event loop: libnice's sources are attached to GLib's default main
// context, which Qt's GLib event dispatcher runs on the main thread (also in
// nested loops). IceAgent refuses to start where that does not hold.
//
// Everything it reports comes from the event loop, never from inside one of
// its own calls; the owner may destroy it from any of its callbacks.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "net/Signalling.h"

namespace gin::qt {

// Whether the calling thread's Qt event loop runs GLib's default main
// context. `why` gets the reason when it does not.
bool QtRunsGlibDefaultContext(std::string* why = nullptr);

struct IceAgentOptions {
    bool controlling = false;
    std::optional<HostPort> stun;  // literal addresses only (see ResolveIceServer)
    std::optional<HostPort> turn;
    std::string turnUser;
    std::string turnPass;
    // Gather on these local addresses only (IPv4 or IPv6 literals); empty:
    // every address of every interface but loopback, as libnice chooses.
    std::vector<std::string> localAddresses;
    // Every datagram through the relay (tests of the relay on one computer).
    bool forceRelay = false;
};

// The pair the checks chose.
struct IcePath {
    std::string localType;   // host, srflx, prflx or relay
    std::string remoteType;  // the same
    std::string remoteAddress;
    uint16_t remotePort = 0;
    // "relay" when either end is a relay, "srflx" when either end is
    // reflexive, else "host".
    std::string Route() const;
};

class IceAgent {
  public:
    struct Handlers {
        std::function<void()> gathered;                        // local candidates complete
        std::function<void()> candidate;                       // a local candidate was gathered
        std::function<void()> connected;                       // a pair was selected
        std::function<void()> failed;                          // every pair failed
        std::function<void(const uint8_t*, size_t)> datagram;  // from the peer
    };

    // Nothing when no agent can be made here (the reason in `why`).
    static std::unique_ptr<IceAgent> Create(const IceAgentOptions& options, Handlers handlers,
                                            std::string* why = nullptr);
    ~IceAgent();
    IceAgent(const IceAgent&) = delete;
    IceAgent& operator=(const IceAgent&) = delete;

    // Starts gathering; `gathered` follows.
    bool Gather();
    bool GatheringDone() const;
    // The credentials and every candidate gathered so far that the
    // description's grammar allows.
    IceDescription LocalDescription() const;
    // Which candidate types were gathered ("host", "srflx", "relay").
    bool HasLocalCandidate(const std::string& type) const;
    // The peer's description: the checks start. False when libnice took no
    // candidate of it.
    bool SetRemote(const IceDescription& remote);
    bool Connected() const;
    const IcePath& Path() const;
    // Sends one datagram on the selected pair; -1 before there is one.
    long Send(const uint8_t* data, size_t size);

    struct Impl;

  private:
    explicit IceAgent(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace gin::qt
