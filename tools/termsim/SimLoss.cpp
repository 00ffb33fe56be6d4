/*
 * Counts datagrams under a mutex; a set drop_every takes precedence over the random share.
 */
#include "SimLoss.h"

SimLoss::SimLoss(const SimOptions& options)
    : every_(options.drop_every), share_(options.drop_share), random_(options.drop_seed) {}

bool SimLoss::lose() {
  if (!active()) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  ++seen_;
  if (every_ > 0) return seen_ % every_ == 0;
  return draw_(random_) < share_;
}
