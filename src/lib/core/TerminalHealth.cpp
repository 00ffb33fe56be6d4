/*
 * Keeps the latest knowledge of each listed terminal across push cycles and words it as status
 * lines. update rebuilds the list and its entries from one cycle's result, carrying over what that
 * cycle did not learn; lines joins them with the names, which are stored apart and so outlast a
 * terminal's absence from a cycle.
 */
#include "lib/core/TerminalHealth.h"

#include <cstdlib>

#include "platform/zk/ZkReasons.h"

namespace {

std::string time_text(const QDateTime& when) {
  return when.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")).toStdString();
}

}  // namespace

std::string clock_offset_text(long long seconds) {
  if (seconds == 0) return "right";
  const long long off = std::llabs(seconds);
  std::string text;
  // The smaller unit is cut, not rounded: 3725 gives "1 h 2 min fast", -125 gives "2 min 5 s
  // slow".
  if (off >= 3600) text = std::to_string(off / 3600) + " h " + std::to_string(off % 3600 / 60) + " min";
  else if (off >= 60) text = std::to_string(off / 60) + " min " + std::to_string(off % 60) + " s";
  else text = std::to_string(off) + " s";
  return text + (seconds > 0 ? " fast" : " slow");
}

void TerminalHealth::update(const PushCycleResult& result) {
  std::vector<std::string> order;
  std::map<std::string, Seen> kept;
  for (const TerminalState& terminal : result.terminals) {
    // An address listed twice keeps its first entry and gets one line.
    if (kept.count(terminal.address)) continue;
    order.push_back(terminal.address);
    // Starting from the earlier entry keeps the last read time, record count and clock offset
    // through a failed cycle.
    Seen seen = seen_.count(terminal.address) ? seen_[terminal.address] : Seen{};
    if (terminal.read) {
      seen.last_read = result.finished;
      seen.failing = false;
      seen.failure.clear();
    } else {
      seen.failing = true;
      seen.failure = terminal.reason;
    }
    if (terminal.records_known) {
      seen.records = terminal.records;
      seen.records_known = true;
    }
    if (terminal.clock_offset_s) seen.clock_offset_s = terminal.clock_offset_s;
    seen.echo_answered = terminal.echo_answered;
    kept[terminal.address] = seen;
  }
  // Replaced together, so every address in order_ has an entry in seen_ and the at() in lines()
  // finds it.
  order_ = std::move(order);
  seen_ = std::move(kept);
}

void TerminalHealth::set_name(const std::string& address, const std::string& name) { names_[address] = name; }

std::vector<std::string> TerminalHealth::lines() const {
  std::vector<std::string> lines;
  for (const std::string& address : order_) {
    const Seen& seen = seen_.at(address);
    const auto named = names_.find(address);
    std::string line = named == names_.end() || named->second.empty() ? address : named->second + " (" + address + ")";
    line += ": ";
    if (!seen.failing) {
      line += "read " + time_text(seen.last_read);
    } else {
      // last_read stays invalid until a first successful read.
      line += seen.last_read.isValid() ? "not read since " + time_text(seen.last_read) : std::string("not read yet");
    }
    if (seen.records_known) line += ", " + zk::reason::with_thousands(seen.records) + " records";
    if (seen.clock_offset_s) {
      line += ", clock " + clock_offset_text(*seen.clock_offset_s);
      // Exactly 120 seconds either way is still unmarked.
      if (std::llabs(*seen.clock_offset_s) > kClockWarningSeconds) line += " (SET THE TERMINAL'S CLOCK)";
    }
    if (!seen.failing && !seen.echo_answered) line += std::string(", ") + zk::reason::kNoEcho;
    if (seen.failing) line += ": " + (seen.failure.empty() ? std::string("not read") : seen.failure);
    lines.push_back(line);
  }
  return lines;
}
