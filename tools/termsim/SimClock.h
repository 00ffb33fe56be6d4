#pragma once
// The terminal's own clock: the host's local wall-clock time moved by a fixed offset, held within
// what the terminal can pack (2000-01-01 00:00:00 to 2133-08-18 06:28:15).
#include <cstdint>

#include "platform/zk/ZkClient.h"

class SimClock {
 public:
  explicit SimClock(std::int64_t offset_s) : offset_s_(offset_s) {}
  zk::Timestamp now() const;

 private:
  std::int64_t offset_s_;
};
