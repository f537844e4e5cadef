/*
 * Spreads a loop's indices over the calling thread and its helpers, which all draw from one atomic
 * counter until it reaches count.
 */
#include "engine/core/parallel.h"

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>
#include <vector>

void ParallelFor(size_t count, const std::function<void(size_t)>& body) {
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  const size_t threads = std::min<size_t>({count, cores, kMaxParallelThreads});
  if (threads < 2) {
    for (size_t i = 0; i < count; ++i) body(i);
    return;
  }
  std::atomic<size_t> next{0};
  auto work = [&] {
    // The increment hands out each index once, so a thread with quick items simply takes more of
    // them.
    for (size_t i = next++; i < count; i = next++) body(i);
  };
  std::vector<std::thread> helpers;
  helpers.reserve(threads - 1);
  for (size_t t = 1; t < threads; ++t) {
    try {
      helpers.emplace_back(work);
    } catch (const std::system_error&) {
      break;  // fewer helpers: the calling thread does the rest
    }
  }
  work();
  // The helpers use next, count and body by reference, so they must end before this frame does.
  for (std::thread& helper : helpers) helper.join();
}
