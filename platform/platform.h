#pragma once
// The outside world as the transport sees it: one bundle of references that
// the program (or a test) builds from a real or a simulated implementation.

#include "platform/clock.h"
#include "platform/event_loop.h"
#include "platform/http_client.h"
#include "platform/net_notify.h"
#include "platform/timers.h"
#include "platform/udp_socket.h"

namespace gin {

struct Platform {
    Clock& clock;
    Timers& timers;
    SocketFactory& sockets;
    HttpClient& http;
};

} // namespace gin
