/*
 * Runs queued jobs on worker threads, while any caller may run a job itself first. Each job's
 * atomic state lets exactly one party move it from pending to running, and every party skips a
 * dropped job.
 */
#include "base/spare_cores.h"

#include <sched.h>

#include <system_error>

namespace zorva {

bool SpareCores::Job::claim_and_run() {
  State pending = State::Pending;
  // Fails when a worker, a taker or drop got there first.
  if (!state_.compare_exchange_strong(pending, State::Running)) return false;
  run();
  {
    // Done is stored under the mutex so that a waiter testing its predicate cannot miss the
    // notify.
    std::lock_guard lock(mutex_);
    state_ = State::Done;
  }
  done_.notify_all();
  return true;
}

void SpareCores::Job::wait_done() {
  std::unique_lock lock(mutex_);
  // Returns at once for a pending, dropped or done job; it waits only while the job is running.
  done_.wait(lock, [this] { return state_ != State::Running; });
}

bool SpareCores::Job::drop() {
  State seen = State::Pending;
  return state_.compare_exchange_strong(seen, State::Dropped) || seen == State::Dropped;
}

SpareCores::SpareCores(unsigned workers) {
  for (unsigned i = 0; i < workers; ++i) {
    try {
      threads_.emplace_back([this] { work(); });
    } catch (const std::system_error&) {
      break;  // fewer workers only means less is computed ahead
    }
  }
}

SpareCores::~SpareCores() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (std::thread& t : threads_) t.join();
}

SpareCores& SpareCores::shared() {
  // The processors this process may run on, which taskset or a container can make fewer than the
  // machine has.
  static SpareCores spare([] {
    cpu_set_t set;
    // When the affinity query fails, the hardware count is used instead; one core or none leaves
    // no workers.
    const int cores = sched_getaffinity(0, sizeof set, &set) == 0
                          ? CPU_COUNT(&set)
                          : static_cast<int>(std::thread::hardware_concurrency());
    return static_cast<unsigned>(cores > 1 ? cores - 1 : 0);
  }());
  return spare;
}

void SpareCores::post(std::shared_ptr<Job> job) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(job));
  }
  wake_.notify_one();
}

void SpareCores::work() {
  for (;;) {
    std::shared_ptr<Job> job;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (stopping_) return;
      job = std::move(queue_.front());
      queue_.pop_front();
    }
    job->claim_and_run();
  }
}

}  // namespace zorva
