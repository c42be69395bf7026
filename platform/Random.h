#pragma once
// A source of unpredictable bytes, for secrets such as a seat's token.

#include <cstddef>
#include <cstdint>

namespace gin {

class RandomSource {
  public:
    virtual ~RandomSource() = default;
    // Fills `size` bytes at `out`.
    virtual void Fill(uint8_t* out, size_t size) = 0;
};

}  // namespace gin
