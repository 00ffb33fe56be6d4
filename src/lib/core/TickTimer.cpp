/*
 * Runs armed functions one at a time on a dedicated thread. arm and stop change the shared state
 * under mutex_ and wake loop, which sleeps until something is armed, waits out the interval, then
 * takes the function and runs it with the lock released.
 */
#include "lib/core/TickTimer.h"

#include <charconv>
#include <cstdlib>
#include <cstring>

namespace {

// A test that drives the client program shortens its ticks through the environment: the program
// runs as it is, and each second of its countdown lasts `ZORVIK_TICK_MS_FOR_TESTS` ms. Only ever
// shorter than `interval`; anything else there is ignored.
std::chrono::milliseconds interval_for(std::chrono::milliseconds interval) {
  const char* text = std::getenv("ZORVIK_TICK_MS_FOR_TESTS");
  if (text == nullptr) return interval;
  long long ms = 0;
  const char* end = text + std::strlen(text);
  const auto [stop, fault] = std::from_chars(text, end, ms);
  // The whole text must be a number: for a 1000 ms timer "50" gives 50 ms, while "50ms", "0" and
  // "1000" leave the interval alone.
  if (fault != std::errc() || stop != end || ms < 1 || ms >= interval.count()) return interval;
  return std::chrono::milliseconds(ms);
}

std::mutex& test_wait_mutex() {
  static std::mutex mutex;
  return mutex;
}

TickTimer::Wait& test_wait() {
  static TickTimer::Wait wait;
  return wait;
}

}  // namespace

void TickTimer::set_wait_for_tests(Wait wait) {
  std::lock_guard lock(test_wait_mutex());
  test_wait() = std::move(wait);
}

TickTimer::TickTimer(std::chrono::milliseconds interval) : interval_(interval_for(interval)) {
  {
    std::lock_guard lock(test_wait_mutex());
    test_wait_ = test_wait();
  }
  // Started last, since loop reads test_wait_ without expecting it to change.
  thread_ = std::thread([this] { loop(); });
}

TickTimer::~TickTimer() {
  stop();
  if (thread_.joinable()) {
    if (thread_.get_id() == std::this_thread::get_id()) thread_.detach();
    else thread_.join();
  }
}

void TickTimer::arm(std::function<void()> tick) {
  std::lock_guard lock(mutex_);
  if (stopped_) return;
  armed_ = std::move(tick);
  changed_.notify_all();
}

void TickTimer::stop() {
  std::lock_guard lock(mutex_);
  stopped_ = true;
  armed_ = nullptr;
  changed_.notify_all();
}

bool TickTimer::stopped() const {
  std::lock_guard lock(mutex_);
  return stopped_;
}

void TickTimer::loop() {
  std::unique_lock lock(mutex_);
  while (true) {
    changed_.wait(lock, [this] { return stopped_ || armed_; });
    if (stopped_) return;
    if (test_wait_) {
      // The wait calls stopped(), which takes the same non-recursive mutex.
      lock.unlock();
      test_wait_(interval_, [this] { return stopped(); });
      lock.lock();
    } else {
      // Only stop ends this wait early; arming again swaps the function without restarting the
      // interval.
      changed_.wait_for(lock, interval_, [this] { return stopped_; });
    }
    if (stopped_) return;
    std::function<void()> tick = std::move(armed_);
    // Cleared before the run, so that a function armed from within tick is kept for the next
    // round.
    armed_ = nullptr;
    // Arming an empty function during the wait cancels the firing; calling it would throw.
    if (!tick) continue;
    lock.unlock();
    tick();
    lock.lock();
  }
}
