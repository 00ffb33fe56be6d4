#pragma once
// Holds a reply to a byte rate: pieces go out on ticks of at most one second, so a slow but
// steady terminal is never silent for long. A rate of 0 means no pacing.
#include <chrono>
#include <cstddef>
#include <cstdint>

class SimPacer {
 public:
  // `records_per_s` of `record_size` bytes each.
  SimPacer(double records_per_s, int record_size);
  bool active() const { return bytes_per_s_ > 0; }
  // Waits for the next tick with bytes to spare and grants up to `wanted` of them (at least 1).
  std::size_t next_piece(std::size_t wanted);
  // Waits until all `size` bytes fit the rate (for a datagram, which cannot be split).
  void take_whole(std::size_t size);

 private:
  using Clock = std::chrono::steady_clock;
  std::uint64_t budget(Clock::time_point at) const;
  Clock::time_point next_tick(Clock::time_point after) const;

  double bytes_per_s_;
  Clock::duration tick_;
  Clock::time_point start_ = Clock::now();
  std::uint64_t granted_ = 0;
};
