/*
 * Turns the text of an upload into punches, one line at a time. Both public parsers share
 * parse_lines, which handles line ends, blank lines and the malformed count, and differ only in
 * the function that reads a single line. That function either returns a complete punch or rejects
 * the line, so one bad line doesn't cost the others. Until a punch is built, fields are views into
 * the caller's body, which must stay alive during the call.
 */
#include "lib/push/AttendanceLines.h"

#include <charconv>
#include <optional>

#include "lib/push/TerminalText.h"

namespace push {

namespace {

constexpr std::size_t kMaxUserIdLength = 24;
constexpr std::size_t kLoggedLineBytes = 80;
constexpr int kFirstDoorEvent = 200;

// Strips spaces and carriage returns but not tabs, which separate fields.
std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\r')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

// Keeps empty pieces so that field positions hold: "7", TAB, TAB, "1" gives three parts, the
// middle one empty. Empty text gives one empty part, so the result has at least one element. The
// parts point into `text`.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  std::size_t begin = 0;
  for (;;) {
    const std::size_t end = text.find(separator, begin);
    if (end == std::string_view::npos) {
      parts.push_back(text.substr(begin));
      return parts;
    }
    parts.push_back(text.substr(begin, end - begin));
    begin = end + 1;
  }
}

// A whole number 0..65535; an empty field counts as 0.
std::optional<int> small_number(std::string_view text) {
  text = trimmed(text);
  if (text.empty()) return 0;
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The end check refuses trailing characters such as "12a"; from_chars itself reports an error
  // for "+5" and for numbers too large for int.
  if (error != std::errc() || end != text.data() + text.size() || value < 0 || value > 65535) return std::nullopt;
  return value;
}

bool digits(std::string_view text) {
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

// Has no check for other characters or overflow: callers must pass a few characters that digits
// has accepted, as is_punch_time does with at most four.
int number(std::string_view text) {
  int value = 0;
  for (char c : text) value = value * 10 + (c - '0');
  return value;
}

bool is_blank(std::string_view line) {
  for (char c : line)
    if (c != ' ' && c != '\t' && c != '\r') return false;
  return true;
}

// `parse_line` gets a line without its line end and returns nullopt to reject it. A body ending in
// a newline yields one last empty piece, which is_blank drops, so it isn't counted as malformed.
template <typename ParseLine>
AttendanceBody parse_lines(std::string_view body, ParseLine parse_line) {
  AttendanceBody parsed;
  for (std::string_view line : split(body, '\n')) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (is_blank(line)) continue;
    if (std::optional<PushedPunch> punch = parse_line(line)) {
      // The raw text is set here for both formats, from the whole line, so fields the parsers pass
      // over are still kept.
      punch->raw = terminal_text(line);
      parsed.punches.push_back(std::move(*punch));
    } else {
      // Only the first rejected line is stored, so this test must come before the count goes up.
      if (parsed.malformed == 0) parsed.first_malformed = terminal_text(line.substr(0, kLoggedLineBytes));
      ++parsed.malformed;
    }
  }
  return parsed;
}

// Fields are read by position. A missing or empty state or verify field leaves 0, but one that is
// present and not a number rejects the whole line, even when user and time are good.
std::optional<PushedPunch> attendance_line(std::string_view line) {
  const std::vector<std::string_view> fields = split(line, '\t');
  if (fields.size() < 2) return std::nullopt;
  PushedPunch punch;
  const std::string_view user_id = trimmed(fields[0]);
  const std::string_view time = trimmed(fields[1]);
  if (!is_user_id(user_id) || !is_punch_time(time)) return std::nullopt;
  punch.user_id = std::string(user_id);
  punch.time = std::string(time);
  if (fields.size() > 2) {
    const std::optional<int> state = small_number(fields[2]);
    if (!state) return std::nullopt;
    punch.state = *state;
  }
  if (fields.size() > 3) {
    const std::optional<int> verify = small_number(fields[3]);
    if (!verify) return std::nullopt;
    punch.verify = *verify;
  }
  return punch;
}

// Pairs may come in any order; unknown keys and pieces without "=" are passed over, and a repeated
// key keeps its last value. A missing pin or time stays empty and fails the checks below.
std::optional<PushedPunch> realtime_line(std::string_view line) {
  std::string_view user_id, time, event, state, verify;
  for (std::string_view pair : split(line, '\t')) {
    const std::size_t equals = pair.find('=');
    if (equals == std::string_view::npos) continue;
    const std::string_view key = trimmed(pair.substr(0, equals));
    const std::string_view value = trimmed(pair.substr(equals + 1));
    if (key == "pin") user_id = value;
    else if (key == "time") time = value;
    else if (key == "event") event = value;
    else if (key == "inoutstatus") state = value;
    else if (key == "verifytype") verify = value;
  }
  if (!is_user_id(user_id) || !is_punch_time(time)) return std::nullopt;
  const std::optional<int> event_code = small_number(event);
  const std::optional<int> state_code = small_number(state);
  const std::optional<int> verify_code = small_number(verify);
  // A missing event reads as 0 and so passes as a punch; 199 passes too, while 200 is rejected.
  if (!event_code || *event_code >= kFirstDoorEvent || !state_code || !verify_code) return std::nullopt;
  PushedPunch punch;
  punch.user_id = std::string(user_id);
  punch.time = std::string(time);
  punch.state = *state_code;
  punch.verify = *verify_code;
  return punch;
}

}  // namespace

bool is_user_id(std::string_view text) {
  if (text.empty() || text.size() > kMaxUserIdLength) return false;
  for (char c : text) {
    // Compares ASCII ranges directly, so the result doesn't depend on the locale and bytes of
    // accented letters are refused.
    const bool letter_or_digit = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!letter_or_digit) return false;
  }
  return true;
}

bool is_punch_time(std::string_view text) {
  // The length is tested first, which keeps the fixed positions here and in the pieces below
  // inside the text.
  if (text.size() != 19 || text[4] != '-' || text[7] != '-' || text[10] != ' ' || text[13] != ':' || text[16] != ':')
    return false;
  const std::string_view parts[] = {text.substr(0, 4),  text.substr(5, 2),  text.substr(8, 2),
                                    text.substr(11, 2), text.substr(14, 2), text.substr(17, 2)};
  for (std::string_view part : parts)
    if (!digits(part)) return false;
  const int year = number(parts[0]), month = number(parts[1]), day = number(parts[2]);
  const int hour = number(parts[3]), minute = number(parts[4]), second = number(parts[5]);
  // The month must be checked before it indexes kDays below.
  if (year < 1970 || month < 1 || month > 12 || day < 1 || hour > 23 || minute > 59 || second > 59) return false;
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // For 2024-02-29 the year divides by 4 and not by 100, so February has 28 + 1 days and the date
  // passes. 2100 divides by 100 but not by 400, so 2100-02-29 fails.
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  const int days = kDays[month - 1] + (month == 2 && leap ? 1 : 0);
  return day <= days;
}

AttendanceBody parse_attendance_lines(std::string_view body) { return parse_lines(body, attendance_line); }

AttendanceBody parse_realtime_lines(std::string_view body) { return parse_lines(body, realtime_line); }

}  // namespace push
