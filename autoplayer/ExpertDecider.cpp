#include "autoplayer/ExpertDecider.h"

#include <utility>

namespace gin {

namespace {
InlineBackground inlineBackground;
}  // namespace

// What the search reads and writes: owned by the job, never by the decider,
// so that a search outliving its decider touches nothing that is gone.
struct ExpertDecider::Job {
    PlayerView view;
    std::uint64_t seed = 0;
    ExpertBudget budget;
    std::atomic<bool> stop{false};
    Move move;
    ExpertStats stats;
};

ExpertDecider::~ExpertDecider() {
    Cancel();
}

void ExpertDecider::SetBackground(Background* background) {
    background_ = background ? background : &inlineBackground;
}

void ExpertDecider::Cancel() {
    ++generation_;
    pending_ = false;
    if (running_) running_->stop.store(true, std::memory_order_relaxed);
    running_.reset();
}

void ExpertDecider::Start(const PlayerView& view, std::uint64_t seed, const ExpertBudget& budget, Done done) {
    Cancel();
    auto job = std::make_shared<Job>();
    job->view = view;
    job->seed = seed;
    job->budget = budget;
    running_ = job;
    pending_ = true;
    const std::uint64_t generation = generation_;
    std::weak_ptr<int> alive = alive_;
    background_->Run(
        [job] { job->move = DecideExpert(job->view, job->seed, job->budget, &job->stats, &job->stop); },
        [this, job, generation, alive, done = std::move(done)] {
            // Checked on the loop's thread, where this object also ends.
            if (alive.expired() || generation != generation_) return;
            pending_ = false;
            running_.reset();
            done(job->move, job->stats);
        });
}

}  // namespace gin
