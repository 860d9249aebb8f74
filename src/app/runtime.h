// The async runtime that asynchronous commands run on: one worker per logical processor for
// tasks (C++20 coroutines), and a pool of on-demand threads for blocking jobs, at most 512 at a
// time with the rest queued. A task hands its slow work to the pool as one job and awaits it
// without holding its worker.
#pragma once

#include <asio/any_io_executor.hpp>
#include <asio/async_result.hpp>
#include <asio/awaitable.hpp>
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/post.hpp>
#include <asio/thread_pool.hpp>
#include <asio/use_awaitable.hpp>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "base/result.h"

namespace zorva {

// The text that rejects a call whose job threw: "task 7 panicked with message \"bad\"", or
// "task 7 panicked" when what was thrown carries no text.
std::string panic_text(std::uint64_t task, std::optional<std::string_view> message);

// Threads made on demand, up to a limit; jobs beyond it wait in arrival order. A thread that finds
// no job waiting ends.
class BlockingPool {
 public:
  struct Job {
    virtual ~Job() = default;
    virtual void run() = 0;
  };

  explicit BlockingPool(std::size_t limit);
  ~BlockingPool();  // waits until every thread has ended
  BlockingPool(const BlockingPool&) = delete;
  BlockingPool& operator=(const BlockingPool&) = delete;

  void submit(std::unique_ptr<Job> job);

 private:
  struct Shared;
  static void thread_main(std::shared_ptr<Shared> shared);
  std::shared_ptr<Shared> shared_;
};

namespace detail {
template <class R>
struct Settled {
  using type = Result<R>;
};
template <class R>
struct Settled<Result<R>> {  // a job that can fail by itself: its failure and a fault are alike
  using type = Result<R>;
};
}  // namespace detail

class Runtime {
 public:
  static constexpr std::size_t kBlockingLimit = 512;

  explicit Runtime(std::size_t workers);
  ~Runtime();  // waits for every task and job to end
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // Starts the task; nothing keeps or waits for it.
  void spawn(asio::awaitable<void> task);

  // Runs job() as one blocking job and gives its value. A job that returns a Result is settled
  // into it; a job that throws gives the "task {n} panicked" failure. Every outcome arrives back on
  // a worker.
  template <class F>
  asio::awaitable<typename detail::Settled<std::invoke_result_t<F&>>::type> blocking(F job);

 private:
  std::uint64_t next_task_number() { return ++tasks_created_; }

  std::atomic<std::uint64_t> tasks_created_{0};
  BlockingPool blocking_pool_{kBlockingLimit};
  asio::thread_pool workers_;
};

// --- Implementation of the template ------------------------------------------------------------

namespace detail {

template <class F>
struct FunctionJob final : BlockingPool::Job {
  explicit FunctionJob(F f) : f(std::move(f)) {}
  void run() override { f(); }
  F f;
};

template <class Outcome, class F>
Outcome run_catching(F& job, std::uint64_t task) {
  try {
    return job();
  } catch (const std::exception& error) {
    return fail(panic_text(task, error.what()));
  } catch (const std::string& text) {
    return fail(panic_text(task, text));
  } catch (const char* text) {
    return fail(panic_text(task, text));
  } catch (...) {
    return fail(panic_text(task, std::nullopt));
  }
}

}  // namespace detail

template <class F>
asio::awaitable<typename detail::Settled<std::invoke_result_t<F&>>::type> Runtime::blocking(F job) {
  using Outcome = typename detail::Settled<std::invoke_result_t<F&>>::type;
  const std::uint64_t task = next_task_number();
  // A named local, not a temporary inside the co_await below: g++ 12 destroys such a temporary
  // twice.
  auto initiation = [this, task, job = std::move(job)](auto handler) mutable {
    // The guard keeps the workers from shutting down while the job runs.
    auto resume =
        asio::make_work_guard(asio::get_associated_executor(handler, workers_.get_executor()));
    auto run = [handler = std::move(handler), resume = std::move(resume), job = std::move(job),
                task]() mutable {
      std::optional<Outcome> done{detail::run_catching<Outcome>(job, task)};
      asio::post(resume.get_executor(),
                 [handler = std::move(handler), done = std::move(done)]() mutable {
                   std::move(handler)(std::move(done));
                 });
      resume.reset();
    };
    blocking_pool_.submit(std::make_unique<detail::FunctionJob<decltype(run)>>(std::move(run)));
  };
  // The outcome travels in an optional because the awaiting machinery default-constructs it.
  std::optional<Outcome> outcome =
      co_await asio::async_initiate<const asio::use_awaitable_t<>&, void(std::optional<Outcome>)>(
          std::move(initiation), asio::use_awaitable);
  co_return std::move(*outcome);
}

}  // namespace zorva
