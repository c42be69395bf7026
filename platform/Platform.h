#pragma once
// The outside world as the transport sees it: one bundle of references that
// the program (or a test) builds from a real or a simulated implementation.

#include "platform/Clock.h"
#include "platform/EventLoop.h"
#include "platform/HttpClient.h"
#include "platform/NetNotify.h"
#include "platform/Random.h"
#include "platform/Timers.h"
#include "platform/UdpSocket.h"

namespace gin {

struct Platform {
    Clock& clock;
    Timers& timers;
    SocketFactory& sockets;
    HttpClient& http;
    // Where secrets come from; without one, the standard library's
    // random_device (the system's source) is used.
    RandomSource* random = nullptr;
};

}  // namespace gin
