#pragma once
// UDP socket (IPv4 and, where the system has it, IPv6 on the same socket),
// and the factory that makes sockets.
//
// Readiness: the handler set with SetReadyHandler is called from the event
// loop when datagrams are waiting. It should read while HasPending() is true;
// the handler may be called again from inside a nested event loop that it runs.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace gin {

class UdpSocket {
  public:
    virtual ~UdpSocket() = default;

    // Binds to `port` on all local addresses; port 0 asks the system for a
    // free one. Fails if the port is taken. Call once.
    virtual bool Bind(uint16_t port) = 0;
    // The bound port, 0 before a successful Bind.
    virtual uint16_t LocalPort() const = 0;

    virtual void SetReadyHandler(std::function<void()> handler) = 0;
    virtual bool HasPending() const = 0;

    // Sends `size` bytes to `host`, a dotted IPv4 address, an IPv6 literal or
    // a host name that is looked up now (blocking; its IPv4 address first). Returns the number of bytes sent,
    // or -1 when the name cannot be resolved or the send fails.
    virtual long SendTo(const uint8_t* data, size_t size, const std::string& host, uint16_t port) = 0;

    // Takes the next waiting datagram. Copies at most `capacity` bytes into
    // `buffer` and returns the datagram's real length (which may be larger
    // than `capacity`; the rest is lost), with its source as text (IPv4
    // dotted, also for IPv4 that came over IPv6 as mapped; IPv6 as Qt writes
    // it) and port. Returns -1 when the read fails; the failed datagram is consumed
    // and `buffer` and the source are then unspecified.
    virtual long ReceiveFrom(uint8_t* buffer, size_t capacity, std::string& sourceAddress,
                             uint16_t& sourcePort) = 0;

    // The peer (an address as ReceiveFrom gives it, and its port) whose
    // datagrams are read first and never dropped for others' sake; the
    // datagrams of everyone else may be dropped unread beyond a budget. By
    // default nothing is preferred.
    virtual void SetPeer(const std::string& /*host*/, uint16_t /*port*/) {}
    // From now on only that peer's datagrams arrive at all: the system
    // drops the others before they take room in the socket's buffer. Sending
    // elsewhere still works. False where the socket cannot do it (it then
    // only prefers the peer).
    virtual bool ConnectTo(const std::string& host, uint16_t port) {
        SetPeer(host, port);
        return false;
    }
};

class SocketFactory {
  public:
    virtual ~SocketFactory() = default;
    virtual std::unique_ptr<UdpSocket> CreateUdpSocket() = 0;
};

}  // namespace gin
