/*
 * Builds the messages that explain a failed or cut-off read, with numbers and durations put in
 * readable form by two shared helpers.
 */
#include "platform/zk/ZkReasons.h"

namespace zk::reason {

std::string port_closed(std::uint16_t port) { return "port " + std::to_string(port) + " closed"; }

std::string no_connect_answer(std::int64_t silence_ms) {
  return "no answer to CONNECT within " + duration_text(silence_ms) +
         ": another program may hold the terminal, or a menu is open on it";
}

std::string no_log_answer(std::int64_t limit_ms) {
  return "no answer to the log request within " + duration_text(limit_ms);
}

std::string with_thousands(std::uint64_t number) {
  const std::string digits = std::to_string(number);
  std::string text;
  text.reserve(digits.size() + digits.size() / 3);
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in where a multiple of three digits remains: 45000 gets one before its third
    // digit.
    if (i > 0 && (digits.size() - i) % 3 == 0) text.push_back(',');
    text.push_back(digits[i]);
  }
  return text;
}

std::string duration_text(std::int64_t ms) {
  // Only whole minutes are shown as minutes, so 90000 gives "90 s".
  if (ms >= 60000 && ms % 60000 == 0) return std::to_string(ms / 60000) + " min";
  if (ms >= 1000 && ms % 1000 == 0) return std::to_string(ms / 1000) + " s";
  if (ms >= 1000) {
    // Rounds to the nearest tenth: 1960 becomes 20 tenths and prints as "2 s", without a trailing
    // ".0".
    const std::int64_t tenths = (ms + 50) / 100;
    if (tenths % 10 == 0) return std::to_string(tenths / 10) + " s";
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " s";
  }
  return std::to_string(ms) + " ms";
}

std::string stopped_after(std::size_t records_read, std::size_t records_total, const std::string& why) {
  std::string text = "stopped after " + with_thousands(records_read);
  // A total of 0 stands for unknown and is left out.
  if (records_total > 0) text += " of " + with_thousands(records_total);
  return text + " records: " + why;
}

}  // namespace zk::reason
