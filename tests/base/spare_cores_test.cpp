#include "base/spare_cores.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>

namespace zorva {
namespace {

using namespace std::chrono_literals;

// Spins until flag is set, for at most five seconds; false when it never was.
bool wait_for(const std::atomic<bool>& flag) {
  const auto until = std::chrono::steady_clock::now() + 5s;
  while (!flag && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(100us);
  return flag;
}

TEST(SpareCores, WithoutWorkersEveryJobRunsWhereItIsTaken) {
  SpareCores none(0);
  EXPECT_EQ(none.workers(), 0u);
  Ahead<std::thread::id> here(none, [] { return std::this_thread::get_id(); });
  EXPECT_EQ(here.take(), std::this_thread::get_id());
  bool ran = false;
  {
    Ahead<bool> dropped(none, [&] { return ran = true; });
  }
  EXPECT_FALSE(ran);
}

TEST(SpareCores, AWorkerRunsAJobAheadAndTakingWaitsForIt) {
  SpareCores two(2);
  std::atomic<bool> started = false;
  Ahead<std::thread::id> ahead(two, [&] {
    started = true;
    std::this_thread::sleep_for(20ms);
    return std::this_thread::get_id();
  });
  ASSERT_TRUE(wait_for(started));
  EXPECT_NE(ahead.take(), std::this_thread::get_id());
}

TEST(SpareCores, ADroppedJobThatNoWorkerStartedNeverRuns) {
  SpareCores one(1);
  std::promise<void> release;
  std::atomic<bool> blocking = false;
  Ahead<bool> blocker(one, [&, go = release.get_future().share()] {
    blocking = true;
    go.wait();
    return true;
  });
  ASSERT_TRUE(wait_for(blocking));  // the only worker is busy, so the next job waits in the queue
  std::atomic<int> runs = 0;
  {
    Ahead<bool> dropped(one, [&] { return ++runs, true; });
  }
  std::atomic<bool> after = false;
  Ahead<bool> later(one, [&] { return after = true; });
  release.set_value();
  ASSERT_TRUE(wait_for(after));  // the worker went past the dropped job, in queue order
  EXPECT_EQ(runs, 0);
  EXPECT_TRUE(blocker.take() && later.take());
}

TEST(SpareCores, DestroyingAnUntakenJobWaitsUntilItsRunEnds) {
  SpareCores one(1);
  std::atomic<bool> started = false, ended = false;
  {
    Ahead<bool> running(one, [&] {
      started = true;
      std::this_thread::sleep_for(30ms);
      return ended = true;
    });
    ASSERT_TRUE(wait_for(started));
  }
  EXPECT_TRUE(ended);
}

TEST(SpareCores, WhatAJobThrowsReachesTheTaker) {
  for (unsigned workers : {0u, 2u}) {
    SpareCores spare(workers);
    Ahead<int> failing(spare, []() -> int { throw std::runtime_error("boom"); });
    EXPECT_THROW(failing.take(), std::runtime_error) << workers;
  }
}

TEST(SpareCores, JobsThatHandOutJobsOfTheirOwnFinish) {
  // Every worker busy with a job that waits on jobs queued behind it: those are run by their
  // takers.
  SpareCores one(1);
  auto outer = [&one] {
    std::vector<Ahead<int>> inner;
    for (int i = 1; i <= 4; ++i) inner.emplace_back(one, [i] { return i; });
    int sum = 0;
    for (Ahead<int>& job : inner) sum += job.take();
    return sum;
  };
  std::vector<Ahead<int>> outers;
  for (int i = 0; i < 8; ++i) outers.emplace_back(one, outer);
  for (Ahead<int>& job : outers) EXPECT_EQ(job.take(), 10);
}

}  // namespace
}  // namespace zorva
