#pragma once
// Session ids handed out by one simulated terminal: the low 16 bits of the clock, re-drawn
// until no live session has them (0 is avoided).
#include <cstdint>
#include <mutex>
#include <set>

class SimSessionIds {
 public:
  std::uint16_t acquire();
  void release(std::uint16_t id);

 private:
  std::mutex mutex_;
  std::set<std::uint16_t> live_;
};
