#pragma once
// Session ids handed out by one simulated terminal, over all its connections and peers: the low
// 16 bits of the clock, re-drawn until no live session has them (0 is avoided). A single-session
// terminal hands out none while one is live.
#include <cstdint>
#include <mutex>
#include <optional>
#include <set>

class SimSessionIds {
 public:
  explicit SimSessionIds(bool single_session = false) : single_session_(single_session) {}
  // Nothing when the terminal is single-session and busy.
  std::optional<std::uint16_t> acquire();
  void release(std::uint16_t id);

 private:
  const bool single_session_;
  std::mutex mutex_;
  std::set<std::uint16_t> live_;
};
