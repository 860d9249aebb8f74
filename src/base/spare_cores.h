// Work computed ahead on the cores a compress run leaves idle. A run is a chain of encodings, each
// chosen by the lengths before it; the encodings it may need next are handed to spare cores as
// `Ahead` jobs, and the run then takes the ones it does need, in its own order. A job no worker has
// started yet is run by the one who takes it, so taking never waits on a queue: with no spare
// cores the run is exactly the sequential one.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "base/memory_budget.h"

namespace zorva {

class SpareCores {
 public:
  // A piece of work, run once, by a worker or by whoever takes it first.
  class Job {
   public:
    virtual ~Job() = default;
    // Runs the work unless it has been started or dropped; false when it had been.
    bool claim_and_run();
    // Waits until a started run has ended.
    void wait_done();
    // Pending → dropped, so that it never runs; false when it has already been started.
    bool drop();

   protected:
    virtual void run() noexcept = 0;

   private:
    enum class State : std::uint8_t { Pending, Running, Done, Dropped };
    std::atomic<State> state_{State::Pending};
    std::mutex mutex_;
    std::condition_variable done_;
  };

  // workers threads, started now; 0 makes every job run where it is taken.
  explicit SpareCores(unsigned workers);
  ~SpareCores();  // workers finish the job in hand and end; pending jobs are left unrun
  SpareCores(const SpareCores&) = delete;
  SpareCores& operator=(const SpareCores&) = delete;

  // One worker per processor this process may run on, less one for the caller.
  static SpareCores& shared();

  unsigned workers() const { return static_cast<unsigned>(threads_.size()); }

  // Queues the job; workers take jobs in the order they were queued.
  void post(std::shared_ptr<Job> job);

 private:
  void work();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::shared_ptr<Job>> queue_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

// One value computed ahead. take() gives it (running the work here when no worker has started
// it, waiting when one has); destroying an Ahead that was not taken drops the work, or waits for
// a worker already running it, so whatever the work refers to may be freed afterwards. The work
// runs with the memory budget that was in force where the Ahead was made.
template <class T>
class Ahead {
 public:
  Ahead(SpareCores& spare, std::function<T()> work)
      : job_(std::make_shared<Work>(std::move(work), MemoryBudget::shared_current())) {
    if (spare.workers() > 0) spare.post(job_);
  }
  Ahead(Ahead&&) noexcept = default;
  Ahead& operator=(Ahead&&) = delete;
  ~Ahead() {
    if (job_ && !job_->drop()) job_->wait_done();
  }

  // The value; rethrows what the work threw. Call once.
  T take() {
    if (!job_->claim_and_run()) job_->wait_done();
    auto job = std::move(job_);
    if (job->thrown) std::rethrow_exception(job->thrown);
    return std::move(*job->value);
  }

  // Never runs the work if no worker has started it; does not wait. The Ahead must still be
  // destroyed before what the work refers to.
  void drop() {
    if (job_) job_->drop();
  }

 private:
  struct Work final : SpareCores::Job {
    Work(std::function<T()> f, std::shared_ptr<MemoryBudget> budget)
        : work(std::move(f)), budget(std::move(budget)) {}
    void run() noexcept override {
      MemoryBudget::Use in_force(budget.get());
      try {
        value.emplace(work());
      } catch (...) {
        thrown = std::current_exception();
      }
    }
    std::function<T()> work;
    std::shared_ptr<MemoryBudget> budget;
    std::optional<T> value;
    std::exception_ptr thrown;
  };
  std::shared_ptr<Work> job_;
};

}  // namespace zorva
