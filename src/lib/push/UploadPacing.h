#pragma once
// When pushed punches go up: a batch that arrives is uploaded at once when the last upload of
// pushed punches started at least `interval` ago, else when that interval has passed. Batches
// arriving meanwhile join the one waiting, so there is at most one upload per interval and none
// waits longer than that.
#include <chrono>
#include <optional>

namespace push {

inline constexpr std::chrono::seconds kPushedUploadInterval{10};

class UploadPacing {
 public:
  using Clock = std::chrono::steady_clock;

  explicit UploadPacing(Clock::duration interval = kPushedUploadInterval) : interval_(interval) {}

  void arrived(Clock::time_point now);
  // When the waiting upload is due; nullopt when none waits.
  std::optional<Clock::time_point> due() const { return due_; }
  // The waiting upload starts now.
  void started(Clock::time_point now);

 private:
  Clock::duration interval_;
  std::optional<Clock::time_point> last_start_;
  std::optional<Clock::time_point> due_;
};

}  // namespace push
