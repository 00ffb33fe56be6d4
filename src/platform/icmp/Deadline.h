#pragma once
// A point in time to wait until, measured on the steady clock.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>

namespace icmp {

class Deadline {
 public:
  using Clock = std::chrono::steady_clock;

  // Negative or non-finite waits count as no wait at all; waits are capped at an hour.
  explicit Deadline(double seconds)
      : start_(Clock::now()),
        end_(start_ +
             std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(clamp_seconds(seconds)))) {}

  Clock::duration remaining() const { return std::max(Clock::duration::zero(), end_ - Clock::now()); }
  bool passed() const { return Clock::now() >= end_; }
  double elapsed_seconds() const { return std::chrono::duration<double>(Clock::now() - start_).count(); }

  timespec remaining_timespec() const {
    const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(remaining()).count();
    return timespec{static_cast<std::time_t>(left / 1000000000), static_cast<long>(left % 1000000000)};
  }

 private:
  static double clamp_seconds(double seconds) {
    return std::isfinite(seconds) ? std::clamp(seconds, 0.0, 3600.0) : 0.0;
  }

  Clock::time_point start_;
  Clock::time_point end_;
};

}  // namespace icmp
