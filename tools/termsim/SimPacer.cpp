#include "SimPacer.h"

#include <algorithm>
#include <cmath>
#include <thread>

namespace {
constexpr std::chrono::milliseconds kShortestTick{20};
constexpr std::chrono::milliseconds kLongestTick{1000};
}  // namespace

SimPacer::SimPacer(double records_per_s, int record_size) : bytes_per_s_(records_per_s * record_size) {
  // One record a tick where records are slow; never a tick longer than a second.
  const auto per_record = records_per_s > 0 ? std::chrono::duration<double>(1.0 / records_per_s) : kLongestTick;
  tick_ = std::clamp(std::chrono::duration_cast<Clock::duration>(per_record), Clock::duration(kShortestTick),
                     Clock::duration(kLongestTick));
}

// Bytes allowed by `at`, counting the tick under way as spent already: the first piece leaves at once.
std::uint64_t SimPacer::budget(Clock::time_point at) const {
  const auto ticks = (at - start_) / tick_ + 1;
  return static_cast<std::uint64_t>(std::floor(std::chrono::duration<double>(tick_ * ticks).count() * bytes_per_s_));
}

SimPacer::Clock::time_point SimPacer::next_tick(Clock::time_point after) const {
  return start_ + tick_ * ((after - start_) / tick_ + 1);
}

std::size_t SimPacer::next_piece(std::size_t wanted) {
  for (Clock::time_point now = Clock::now();; now = Clock::now()) {
    const std::uint64_t allowed = budget(now);
    if (allowed > granted_) {
      const std::size_t piece = static_cast<std::size_t>(std::min<std::uint64_t>(wanted, allowed - granted_));
      granted_ += piece;
      return piece;
    }
    std::this_thread::sleep_until(next_tick(now));
  }
}

void SimPacer::take_whole(std::size_t size) {
  for (Clock::time_point now = Clock::now(); budget(now) < granted_ + size; now = Clock::now()) {
    if (granted_ == 0) break;  // the first datagram goes at once
    std::this_thread::sleep_until(next_tick(now));
  }
  granted_ += size;
}
