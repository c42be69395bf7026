#pragma once
// How the transport reports link events to the application.

#include <cstdint>
#include <functional>

namespace gin {

// The codes a NetLink reports.
enum NotifyCode : uint8_t {
    NOTIFY_FRAME = 0,          // a reliable frame lies in the incoming buffer
    NOTIFY_SERVING = 1,        // this side is now the game server
    NOTIFY_CONNECTED = 2,      // this client was accepted by its server
    NOTIFY_CLOSED = 3,         // link lost, or the peer's quit was delivered
    NOTIFY_CLIENT_JOINED = 4,  // this server's client has joined
};

// The application's handler. NetLink calls it synchronously; the handler may
// run a nested event loop (PumpWait, a modal dialog) before it returns.
using NetNotify = std::function<void(NotifyCode)>;

}  // namespace gin
