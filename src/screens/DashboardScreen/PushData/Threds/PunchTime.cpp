/*
 * Converts between the terminal client's timestamp, the compact PunchTime and its fixed-width
 * text. The fixed width lets both writing and reading work by character position. Years that need
 * another width go through format_timestamp, which formats them itself. Reading checks the shape
 * alone; parse_timestamp builds on it and adds the calendar check.
 */
#include "screens/DashboardScreen/PushData/Threds/PunchTime.h"

#include <algorithm>

#include "screens/DashboardScreen/PushData/Threds/PunchSummary.h"

namespace {

// Cuts to the range instead of wrapping: 300 becomes 255, where a bare cast would give 44, and -1
// becomes 0.
std::uint8_t small(int value) { return static_cast<std::uint8_t>(std::clamp(value, 0, 255)); }

}  // namespace

PunchTime punch_time(const zk::Timestamp& t) {
  return PunchTime{static_cast<std::int16_t>(std::clamp(t.year, -32768, 32767)),
                   small(t.month),
                   small(t.day),
                   small(t.hour),
                   small(t.minute),
                   small(t.second)};
}

zk::Timestamp timestamp_of(PunchTime t) { return zk::Timestamp{t.year, t.month, t.day, t.hour, t.minute, t.second}; }

void append_punch_time(std::string& out, PunchTime t) {
  if (t.year < 0 || t.year > 9999) {
    out += format_timestamp(timestamp_of(t));
    return;
  }
  const std::size_t at = out.size();
  out.resize(at + 19);
  // Taken after the resize, which may move the string's buffer.
  char* text = out.data() + at;
  // Fills a field from its last digit backwards, so short values get leading zeros: 7 in width 2
  // becomes 07.
  const auto put = [text](std::size_t pos, int value, int width) {
    for (int k = width - 1; k >= 0; --k, value /= 10) text[pos + k] = static_cast<char>('0' + value % 10);
  };
  put(0, t.year, 4);
  text[4] = '-';
  put(5, t.month, 2);
  text[7] = '-';
  put(8, t.day, 2);
  text[10] = ' ';
  put(11, t.hour, 2);
  text[13] = ':';
  put(14, t.minute, 2);
  text[16] = ':';
  put(17, t.second, 2);
}

std::string punch_time_text(PunchTime t) {
  std::string text;
  text.reserve(19);
  append_punch_time(text, t);
  return text;
}

void append_punch_date(std::string& out, PunchTime t) {
  const std::size_t at = out.size();
  append_punch_time(out, t);
  // The search starts at the appended part, since `out` may already hold text with spaces.
  const std::size_t space = out.find(' ', at);
  if (space != std::string::npos) out.resize(space);
}

std::optional<PunchTime> read_punch_time(const std::string& text) {
  static constexpr char kShape[] = "dddd-dd-dd dd:dd:dd";
  if (text.size() != sizeof kShape - 1) return std::nullopt;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool digit = text[i] >= '0' && text[i] <= '9';
    if (kShape[i] == 'd' ? !digit : text[i] != kShape[i]) return std::nullopt;
  }
  // Relies on the shape check above for digits at these positions; four of them give at most 9999,
  // which fits the year's 16 bits.
  const auto number = [&](std::size_t pos, std::size_t len) {
    int value = 0;
    for (std::size_t k = pos; k < pos + len; ++k) value = value * 10 + (text[k] - '0');
    return value;
  };
  return PunchTime{static_cast<std::int16_t>(number(0, 4)),
                   small(number(5, 2)),
                   small(number(8, 2)),
                   small(number(11, 2)),
                   small(number(14, 2)),
                   small(number(17, 2))};
}
