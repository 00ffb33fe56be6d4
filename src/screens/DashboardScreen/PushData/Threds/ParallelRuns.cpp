/*
 * Hands out job numbers to the workers through one atomic counter, so a slow job holds up only the
 * thread running it.
 */
#include "screens/DashboardScreen/PushData/Threds/ParallelRuns.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

void run_in_parallel(std::size_t count, std::size_t limit, const std::function<void(std::size_t)>& job) {
  const std::size_t threads = std::min(count, std::max<std::size_t>(limit, 1));
  if (threads <= 1) {
    for (std::size_t i = 0; i < count; ++i) job(i);
    return;
  }
  // Declared before `workers`, whose destructors join the threads, so the counter outlives its
  // last use.
  std::atomic<std::size_t> next{0};
  std::vector<std::jthread> workers;
  workers.reserve(threads);
  for (std::size_t t = 0; t < threads; ++t) {
    workers.emplace_back([&] {
      for (std::size_t i = next++; i < count; i = next++) job(i);
    });
  }
}
