#pragma once
// Meeting a peer through the lobby's signalling (ICE), as the program sees
// it: the invite code to ask for or to give, why a meeting failed, and the
// route it found. The transport knows nothing of it; the platform that can
// do it implements this beside its sockets and HTTP client.

#include <cstdint>
#include <functional>
#include <string>

namespace gin {

enum class MeetingFailure : uint8_t {
    None,
    NoIce,             // ICE cannot run here (detail: why), and an invite code needs it
    LobbyNoInvites,    // the lobby paired as before although an invite code was given
    InviteUnknown,     // no waiting game has that code (wrong, used or expired)
    InviteLimit,       // too many codes tried from this address
    LobbyUnreachable,  // a signalling request got no answer (detail: why)
    LobbyRefused,      // the lobby refused a signalling request (detail: its answer)
    StunNoAnswer,      // host, port: the STUN server named by the lobby
    TurnRefused,  // host, port: the TURN server; no relay was granted (detail "no answer": it was silent)
    NoPath,       // seconds: how long the checks ran
    PeerLeft,     // the other player ended before a path was found
    PeerSilent,   // seconds: the other player sent no description within them
};

struct MeetingFailureReport {
    MeetingFailure kind = MeetingFailure::None;
    std::string host;
    uint16_t port = 0;
    std::string detail;
    uint32_t seconds = 0;
};

class Meeting {
  public:
    virtual ~Meeting() = default;
    // Before Connect: "" asks the lobby as before; "new" hosts a game for a
    // friend (the lobby gives a code); anything else is the friend's code as
    // typed.
    virtual void SetInvite(const std::string& invite) = 0;
    // The code the lobby gave this hosting side; empty otherwise.
    virtual std::string InviteCode() const = 0;
    // Why the last meeting failed (kind None while none did).
    virtual const MeetingFailureReport& Failure() const = 0;
    // Called from the event loop when a meeting under way fails.
    virtual void SetFailureHandler(std::function<void()> handler) = 0;
    // "host", "srflx" or "relay" once ICE found a path; empty without one.
    virtual std::string Route() const = 0;
};

}  // namespace gin
