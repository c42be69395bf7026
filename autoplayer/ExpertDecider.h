// The expert's decisions away from the event loop: one search at a time on
// the platform's Background, its move handed back on the loop's thread.
// Used by the computer opponent's strategy; anything else that wants the
// expert's move for a view (a hint at the table) can hold one too.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "autoplayer/Expert.h"
#include "platform/Background.h"

namespace gin {

class ExpertDecider {
  public:
    using Done = std::function<void(const Move&, const ExpertStats&)>;

    // Without a background the search runs inside Start (InlineBackground).
    explicit ExpertDecider(Background* background = nullptr) { SetBackground(background); }
    // Cancels what runs: its `done` is never called.
    ~ExpertDecider();
    ExpertDecider(const ExpertDecider&) = delete;
    ExpertDecider& operator=(const ExpertDecider&) = delete;

    void SetBackground(Background* background);

    // Starts the search for `view`; a search still running is cancelled
    // first. `done` runs on the loop's thread with the move DecideExpert
    // gives for the same view, seed and budget, unless Cancel, a newer Start
    // or the end of this object came first. On an inline background it runs
    // before Start returns.
    void Start(const PlayerView& view, std::uint64_t seed, const ExpertBudget& budget, Done done);
    // The running search is told to stop and its result will be dropped.
    void Cancel();
    // A search was started and its `done` has not been called or dropped.
    bool Pending() const { return pending_; }
    // Counts every Start and Cancel: a result is applied only while this is
    // still the number it was started under.
    std::uint64_t Generation() const { return generation_; }

  private:
    struct Job;

    Background* background_ = nullptr;
    std::shared_ptr<Job> running_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);  // its end is seen by the `done`s
    std::uint64_t generation_ = 0;
    bool pending_ = false;
};

}  // namespace gin
