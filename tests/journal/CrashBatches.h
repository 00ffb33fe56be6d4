#pragma once
// The punches the journal writer adds and the crash test looks for: batch N is one terminal read
// of kBatchPunches punches, each of them told apart by its raw text "batch N punch I".
#include <string>
#include <vector>

#include "lib/journal/JournalTypes.h"

inline constexpr int kBatchPunches = 200;

inline std::string batch_raw(long batch, int index) {
  return "batch " + std::to_string(batch) + " punch " + std::to_string(index);
}

inline std::vector<journal::Punch> crash_batch(long batch) {
  std::vector<journal::Punch> punches;
  for (int index = 0; index < kBatchPunches; ++index) {
    journal::Punch punch;
    punch.terminal = "127.0.0.2";
    punch.serial = "SN-CRASH";
    punch.user_id = std::to_string(batch % 97);
    // One second per punch from a fixed start: unique for every (batch, index).
    const long second = batch * kBatchPunches + index;
    const long day = 1 + second / 86400 % 28, rest = second % 86400;
    char time[32];
    std::snprintf(time, sizeof time, "2026-%02ld-%02ld %02ld:%02ld:%02ld", 1 + second / (86400L * 28) % 12, day,
                  rest / 3600, rest / 60 % 60, rest % 60);
    punch.time = time;
    punch.raw = batch_raw(batch, index);
    punches.push_back(punch);
  }
  return punches;
}
