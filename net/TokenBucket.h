#pragma once
// A token bucket in whole milliseconds: `perSecond` tokens come in every
// second, at most `burst` are kept, and one is taken per allowed event. A
// new bucket is full.

#include <algorithm>
#include <cstdint>

namespace gin {

class TokenBucket {
  public:
    TokenBucket(uint32_t perSecond, uint32_t burst, uint64_t nowMs)
        : perSecond_(perSecond), capacity_(uint64_t(burst) * 1000), level_(capacity_), lastMs_(nowMs) {}

    // Takes one token if there is one.
    bool Take(uint64_t nowMs) {
        Refill(nowMs);
        if (level_ < 1000) return false;
        level_ -= 1000;
        return true;
    }
    // Whether a token is there, without taking it.
    bool Ready(uint64_t nowMs) {
        Refill(nowMs);
        return level_ >= 1000;
    }
    // Full again: the bucket says nothing a new one would not.
    bool Full(uint64_t nowMs) {
        Refill(nowMs);
        return level_ >= capacity_;
    }

  private:
    void Refill(uint64_t nowMs) {
        if (nowMs <= lastMs_) return;
        // Thousandths of a token: perSecond of them come in every millisecond.
        const uint64_t elapsed = std::min<uint64_t>(nowMs - lastMs_, capacity_ + 1000);
        level_ = std::min(capacity_, level_ + elapsed * perSecond_);
        lastMs_ = nowMs;
    }

    uint64_t perSecond_;
    uint64_t capacity_;
    uint64_t level_;
    uint64_t lastMs_;
};

}  // namespace gin
