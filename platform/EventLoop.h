#pragma once
// Timed wait that keeps the event loop turning.

#include <cstdint>

namespace gin {

class EventLoop {
  public:
    virtual ~EventLoop() = default;
    // Returns after `ms` milliseconds; meanwhile timers fire, datagrams are
    // read and (in a GUI) windows repaint. It waits for events, never spins.
    // May be called from inside a callback (the wait then nests).
    virtual void PumpWait(uint32_t ms) = 0;
};

}  // namespace gin
