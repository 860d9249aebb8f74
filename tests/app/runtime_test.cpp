#include "app/runtime.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace zorva {
namespace {

using namespace std::chrono_literals;

// Spawns a task that runs job() as a blocking job, and gives the task's outcome.
template <class F>
auto outcome_of(Runtime& runtime, F job) {
  using Outcome = typename detail::Settled<std::invoke_result_t<F&>>::type;
  auto promise = std::make_shared<std::promise<Outcome>>();
  auto future = promise->get_future();
  runtime.spawn([](Runtime& runtime, F job,
                   std::shared_ptr<std::promise<Outcome>> promise) -> asio::awaitable<void> {
    promise->set_value(co_await runtime.blocking(std::move(job)));
  }(runtime, std::move(job), promise));
  return future;
}

TEST(Runtime, JobValuesAndFailuresComeBack) {
  Runtime runtime(2);
  Result<int> value = outcome_of(runtime, [] { return 7; }).get();
  ASSERT_TRUE(value);
  EXPECT_EQ(*value, 7);
  // a job that fails by itself gives its own failure, unchanged
  Result<std::string> failed =
      outcome_of(runtime, []() -> Result<std::string> { return fail("\x01k\x01{}"); }).get();
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "\x01k\x01{}");
}

TEST(Runtime, AJobsInputsAreReleasedExactlyOnce) {
  static std::atomic<int> live{0};
  struct Input {
    Input() { ++live; }
    Input(const Input&) { ++live; }
    Input(Input&&) noexcept { ++live; }
    ~Input() { --live; }
  };
  {
    Runtime runtime(1);
    Input input;
    EXPECT_EQ(*outcome_of(runtime, [input] { return 1; }).get(), 1);
    EXPECT_FALSE(outcome_of(runtime, [input]() -> int { throw 1; }).get());
  }
  EXPECT_EQ(live, 0);
}

TEST(Runtime, AThrowingJobRejectsOnlyItsOwnCall) {
  Runtime runtime(2);
  // the first task is number 1 and its job number 2; each later pair counts on
  auto first = outcome_of(runtime, []() -> int { throw std::runtime_error("bad \"size\"\n"); });
  EXPECT_EQ(first.get().error(), "task 2 panicked with message \"bad \\\"size\\\"\\n\"");
  auto second = outcome_of(runtime, []() -> Result<int> { throw 42; });
  EXPECT_EQ(second.get().error(), "task 4 panicked");
  auto third = outcome_of(runtime, []() -> int { throw std::string("text"); });
  EXPECT_EQ(third.get().error(), "task 6 panicked with message \"text\"");
  EXPECT_EQ(*outcome_of(runtime, [] { return 1; }).get(), 1);
}

TEST(Runtime, PanicTextEscapesControlCharacters) {
  struct Case {
    std::string message;
    const char* text;
  };
  const Case cases[] = {
      {"", R"(task 3 panicked with message "")"},
      {"a\\b", R"(task 3 panicked with message "a\\b")"},
      {std::string("\t\r\0", 3), R"(task 3 panicked with message "\t\r\0")"},
      {"\x1b[0m\x7f", R"(task 3 panicked with message "\u{1b}[0m\u{7f}")"},
      {"\xC2\x85|\xC2\xA0|\xC3\xA9", "task 3 panicked with message \"\\u{85}|\xC2\xA0|\xC3\xA9\""},
  };
  for (const Case& c : cases) EXPECT_EQ(panic_text(3, c.message), c.text);
  EXPECT_EQ(panic_text(12, std::nullopt), "task 12 panicked");
}

TEST(Runtime, AnAwaitedJobDoesNotHoldItsWorker) {
  std::promise<void> second_ran;  // outlives the runtime, whose jobs use it
  Runtime runtime(1);  // one worker: a task that kept it while waiting would stall the other
  auto signal = second_ran.get_future().share();
  auto first =
      outcome_of(runtime, [signal] { return signal.wait_for(10s) == std::future_status::ready; });
  std::this_thread::sleep_for(50ms);  // the first task is waiting on its job by now
  auto second = outcome_of(runtime, [&second_ran] {
    second_ran.set_value();
    return true;
  });
  // the second call answers first, then the first one
  EXPECT_TRUE(*second.get());
  EXPECT_TRUE(*first.get());
}

TEST(Runtime, TheOutcomeArrivesOnAWorkerNotOnTheJobsThread) {
  std::promise<std::pair<std::thread::id, std::thread::id>> threads;
  Runtime runtime(2);
  runtime.spawn([](Runtime& runtime, auto* threads) -> asio::awaitable<void> {
    Result<std::thread::id> job_thread =
        co_await runtime.blocking([] { return std::this_thread::get_id(); });
    threads->set_value({*job_thread, std::this_thread::get_id()});
  }(runtime, &threads));
  const auto [job_thread, task_thread] = threads.get_future().get();
  EXPECT_NE(job_thread, task_thread);
  EXPECT_NE(job_thread, std::this_thread::get_id());
}

TEST(Runtime, SixHundredJobsRunAtMost512AtATime) {
  constexpr int kJobs = 600;
  std::mutex mutex;
  std::condition_variable changed;
  int running = 0, peak = 0;
  std::vector<std::future<Result<bool>>> outcomes;
  {
    Runtime runtime(4);
    for (int i = 0; i < kJobs; ++i) {
      outcomes.push_back(outcome_of(runtime, [&] {
        std::unique_lock lock(mutex);
        peak = std::max(peak, ++running);
        changed.notify_all();
        // hold the thread until the pool is full, so that the limit is really reached, then a
        // little longer, so that a pool that went past its limit would show it
        const bool full = changed.wait_for(
            lock, 20s, [&] { return peak >= static_cast<int>(Runtime::kBlockingLimit); });
        changed.wait_for(lock, 200ms,
                         [&] { return running > static_cast<int>(Runtime::kBlockingLimit); });
        --running;
        return full;
      }));
    }
  }  // the runtime ends once every task has answered
  for (auto& outcome : outcomes) {
    Result<bool> full = outcome.get();
    ASSERT_TRUE(full);
    EXPECT_TRUE(*full);
  }
  EXPECT_EQ(peak, static_cast<int>(Runtime::kBlockingLimit));
}

TEST(BlockingPool, QueuedJobsRunInArrivalOrder) {
  std::mutex mutex;
  std::vector<int> order;
  std::promise<void> release;
  auto released = release.get_future().share();
  {
    BlockingPool pool(1);
    struct Recording : BlockingPool::Job {
      Recording(int n, std::mutex& m, std::vector<int>& o, std::shared_future<void> r)
          : n(n), m(m), o(o), r(std::move(r)) {}
      void run() override {
        r.wait();
        std::lock_guard lock(m);
        o.push_back(n);
      }
      int n;
      std::mutex& m;
      std::vector<int>& o;
      std::shared_future<void> r;
    };
    for (int n = 0; n < 5; ++n) pool.submit(std::make_unique<Recording>(n, mutex, order, released));
    release.set_value();
  }  // the pool ends after its last job
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
}

}  // namespace
}  // namespace zorva
