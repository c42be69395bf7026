#pragma once
// Work too long for the event loop: run elsewhere, its result handed back to
// the loop.

#include <functional>

namespace gin {

class Background {
  public:
    using Work = std::function<void()>;
    using Done = std::function<void()>;

    virtual ~Background() = default;
    // Runs `work`, then `done` on the event loop's thread once `work` has
    // returned. `work` must not touch what the loop's thread owns; `done` may.
    // A threaded implementation returns at once and calls `done` later from
    // the loop; the inline one runs both before it returns.
    virtual void Run(Work work, Done done) = 0;
};

// Both at once, in order, on the calling thread: the simulated platform's
// (gin-sim, tests), where the same seed must give the same run.
class InlineBackground : public Background {
  public:
    void Run(Work work, Done done) override {
        work();
        done();
    }
};

}  // namespace gin
