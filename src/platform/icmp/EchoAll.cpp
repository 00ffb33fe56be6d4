// The batch of echoes for a facility that only sends one at a time: bounded threads.
#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>

#include "platform/icmp/IcmpEcho.h"

namespace icmp {

std::vector<std::optional<double>> EchoFacility::echo_all(const std::vector<std::string>& addresses,
                                                          double timeout_seconds) {
  std::vector<std::optional<double>> answers(addresses.size());
  std::atomic<std::size_t> next{0};
  std::atomic<bool> stop{false};
  std::mutex failure_mutex;
  std::exception_ptr failure;
  const auto work = [&] {
    // Each index is claimed once, so threads write separate elements of answers without a lock.
    // After stop, a thread finishes the echo it is in and starts no other.
    for (std::size_t i = next++; i < addresses.size() && !stop; i = next++) {
      try {
        answers[i] = echo(addresses[i], timeout_seconds);
      } catch (...) {
        const std::lock_guard lock(failure_mutex);
        // Only the first exception is kept for the caller; one that left the thread function would
        // end the process.
        if (!failure) failure = std::current_exception();
        stop = true;
      }
    }
  };
  const std::size_t threads = std::min(addresses.size(), kParallelEchoes);
  {
    std::vector<std::jthread> workers;
    workers.reserve(threads);
    for (std::size_t t = 0; t < threads; ++t) workers.emplace_back(work);
  }
  // All workers have joined at the end of the block above, so failure is read without the lock.
  if (failure) std::rethrow_exception(failure);
  return answers;
}

}  // namespace icmp
