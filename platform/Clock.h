#pragma once
// Process clock: milliseconds since an arbitrary start, never going back.

#include <cstdint>

namespace gin {

class Clock {
  public:
    virtual ~Clock() = default;
    virtual uint64_t NowMs() const = 0;
};

}  // namespace gin
