#pragma once
// Datagrams lost on the way, both ways, as a lossy network loses them: every n-th one, or a
// share of them at random (seeded, so that a run can be repeated). One per UDP service.
#include <cstdint>
#include <mutex>
#include <random>

#include "SimOptions.h"

class SimLoss {
 public:
  explicit SimLoss(const SimOptions& options);
  bool active() const { return every_ > 0 || share_ > 0; }
  // True when the next datagram, in either direction, is lost.
  bool lose();

 private:
  std::uint64_t every_;
  double share_;
  std::mutex mutex_;
  std::uint64_t seen_ = 0;
  std::mt19937_64 random_;
  std::uniform_real_distribution<double> draw_{0.0, 1.0};
};
