// The loader's spread of work over the cores: every index once, on more
// than one thread where there are cores for it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "engine/core/parallel.h"

namespace {

TEST(ParallelForTest, EveryIndexIsDoneOnceAndNoneBeyond) {
  for (size_t count : {size_t(0), size_t(1), size_t(2), size_t(7), size_t(1000)}) {
    SCOPED_TRACE(count);
    std::vector<std::atomic<int>> calls(count + 1);
    ParallelFor(count, [&](size_t i) { calls[i]++; });
    for (size_t i = 0; i < count; ++i) EXPECT_EQ(calls[i].load(), 1) << i;
    EXPECT_EQ(calls[count].load(), 0);
  }
}

TEST(ParallelForTest, TheWorkIsSharedBetweenThreads) {
  if (std::thread::hardware_concurrency() < 2) GTEST_SKIP() << "one core: the work runs inline";
  std::mutex guard;
  std::set<std::thread::id> seen;
  ParallelFor(16, [&](size_t) {
    // Long enough that the helpers start before the calling thread is done.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::lock_guard<std::mutex> lock(guard);
    seen.insert(std::this_thread::get_id());
  });
  EXPECT_GE(seen.size(), 2u);
  EXPECT_LE(seen.size(), size_t(kMaxParallelThreads));
}

}  // namespace
