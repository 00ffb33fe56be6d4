#pragma once
// The body of an attendance upload: one punch per line, fields separated by TAB. A line is a
// well-formed punch when its first field is a user id (1 to 24 letters or digits), its second a
// real time "YYYY-MM-DD HH:MM:SS", and its third and fourth (state, verify type), when present
// and not empty, whole numbers up to 65535. Further fields are kept only in the raw line. Every
// other line is counted as malformed and skipped; blank lines are not counted at all.
//
// Newer terminals upload "rtlog" bodies instead: TAB-separated key=value pairs per line
// (time=, pin=, event=, inoutstatus=, verifytype=). A line there is a punch when it names a
// user id and a real time and its event code, when given, is below 200 (higher codes are door
// and alarm events).
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace push {

struct PushedPunch {
  std::string user_id;
  std::string time;  // "YYYY-MM-DD HH:MM:SS", the terminal's clock
  int state = 0;
  int verify = 0;
  std::string raw;  // the line as sent, as UTF-8 text
  bool operator==(const PushedPunch&) const = default;
};

struct AttendanceBody {
  std::vector<PushedPunch> punches;  // in the order sent, repeats included
  std::size_t malformed = 0;
  std::string first_malformed;  // the first skipped line (at most 80 bytes), for the log
};

AttendanceBody parse_attendance_lines(std::string_view body);
AttendanceBody parse_realtime_lines(std::string_view body);

// A real time of the pattern "YYYY-MM-DD HH:MM:SS" (leap years included).
bool is_punch_time(std::string_view text);
// 1 to 24 ASCII letters or digits.
bool is_user_id(std::string_view text);

}  // namespace push
