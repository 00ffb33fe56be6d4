#pragma once
// Every listed terminal at a glance: what the push cycles learnt of each, as one line per
// terminal for the push page.
#include <QDateTime>

#include <map>
#include <string>
#include <vector>

#include "lib/core/PushCycleResult.h"

// A terminal clock further off than this is marked: the commonest source of wrong attendance.
inline constexpr long long kClockWarningSeconds = 120;

class TerminalHealth {
 public:
  // Takes in what one cycle learnt; terminals no longer listed are dropped.
  void update(const PushCycleResult& result);
  // The terminal's name, from the device list or kept from an earlier run; it stays when the
  // terminal is not in a cycle (a name given before the first cycle shows from that cycle on).
  void set_name(const std::string& address, const std::string& name);

  // One line per listed terminal, in list order, e.g.
  //   "Main Gate (127.0.0.2): read 10:42 AM, 1,234 records, clock 3 s slow"
  //   "127.0.0.3: not read since 10:30 AM: no reply to ping, and port 4370 closed"
  //   "127.0.0.4: read 10:42 AM, 20 records, clock right, no reply to ping" (read anyway)
  std::vector<std::string> lines() const;

 private:
  struct Seen {
    QDateTime last_read;
    std::size_t records = 0;
    bool records_known = false;
    std::optional<long long> clock_offset_s;
    bool failing = false;
    bool echo_answered = true;
    std::string failure;
  };
  std::vector<std::string> order_;
  std::map<std::string, Seen> seen_;
  std::map<std::string, std::string> names_;
};

// "3 s fast", "2 min 5 s slow", "right".
std::string clock_offset_text(long long seconds);
