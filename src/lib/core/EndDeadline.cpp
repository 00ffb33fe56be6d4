/*
 * Runs a callback on its own thread unless the object is destroyed first. arm starts that thread
 * with a fixed end time; the destructor sets cancelled_, wakes the thread and joins it.
 */
#include "lib/core/EndDeadline.h"

EndDeadline::EndDeadline(std::function<void()> on_expiry) : on_expiry_(std::move(on_expiry)) {}

EndDeadline::~EndDeadline() {
  {
    std::lock_guard lock(mutex_);
    cancelled_ = true;
  }
  cancelled_changed_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void EndDeadline::arm(std::chrono::milliseconds bound) {
  std::lock_guard lock(mutex_);
  if (armed_ || cancelled_) return;
  armed_ = true;
  const auto until = std::chrono::steady_clock::now() + bound;
  thread_ = std::thread([this, until] { wait_out(until); });
}

bool EndDeadline::armed() const {
  std::lock_guard lock(mutex_);
  return armed_;
}

void EndDeadline::wait_out(std::chrono::steady_clock::time_point until) {
  {
    std::unique_lock lock(mutex_);
    if (cancelled_changed_.wait_until(lock, until, [this] { return cancelled_; })) return;
  }
  // Runs with the mutex released, so the callback can call armed() without deadlock.
  on_expiry_();
}
