#pragma once
// A one-shot timer that runs its function on a thread of its own, re-armed by whoever it ran.
// One thread serves every firing of one timer; `stop` ends it for good.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

class TickTimer {
 public:
  // Waits out one interval; returns early when `stopped` turns true.
  using Wait = std::function<void(std::chrono::milliseconds interval, const std::function<bool()>& stopped)>;

  explicit TickTimer(std::chrono::milliseconds interval = std::chrono::seconds(1));
  ~TickTimer();  // stops and waits for a running function to return
  TickTimer(const TickTimer&) = delete;
  TickTimer& operator=(const TickTimer&) = delete;

  // Runs `tick` once, `interval` from now, on the timer's thread. Arming again before it fired
  // replaces the function. Does nothing once stopped.
  void arm(std::function<void()> tick);
  // No further firing; a function that is running finishes. Safe from any thread, also from tick.
  void stop();
  bool stopped() const;

  // Tests make time pass by hand: every timer created afterwards waits through `wait` instead of
  // the clock (a null function restores the clock). A test that starts the client program as a
  // child shortens its intervals instead: ZORVIK_TICK_MS_FOR_TESTS=N in the child's environment
  // makes every interval longer than N ms last N ms.
  static void set_wait_for_tests(Wait wait);

 private:
  void loop();

  const std::chrono::milliseconds interval_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::function<void()> armed_;
  bool stopped_ = false;
  Wait test_wait_;
  std::thread thread_;
};
