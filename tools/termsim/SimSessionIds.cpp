/*
 * Hands out session ids that are nonzero and not in use, starting from the low 16 bits of the
 * time, under one lock.
 */
#include "SimSessionIds.h"

#include <ctime>

std::optional<std::uint16_t> SimSessionIds::acquire() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (single_session_ && !live_.empty()) return std::nullopt;
  // Counting up from 65535 wraps to 0, which is skipped.
  auto id = static_cast<std::uint16_t>(std::time(nullptr) & 0xFFFF);
  while (id == 0 || live_.count(id)) ++id;
  live_.insert(id);
  return id;
}

void SimSessionIds::release(std::uint16_t id) {
  std::lock_guard<std::mutex> lock(mutex_);
  live_.erase(id);
}
