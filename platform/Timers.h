#pragma once
// Timers driven by the event loop.
//
// A timer is identified by a non-zero id returned by Start. Its callback runs
// from the event loop (never from inside Start or Kill) and receives the id.
// A one-shot timer is gone by the time its callback runs, so killing it there
// is harmless. A repeating timer runs until killed. Killing an unknown or
// finished id does nothing; a killed timer never fires again, even if it was
// already due.

#include <cstdint>
#include <functional>

namespace gin {

using TimerId = uint32_t;
constexpr TimerId kNoTimer = 0;

class Timers {
  public:
    using Callback = std::function<void(TimerId)>;

    virtual ~Timers() = default;
    virtual TimerId Start(uint32_t intervalMs, bool repeating, Callback callback) = 0;
    virtual void Kill(TimerId id) = 0;
};

}  // namespace gin
