// The body of a pushed attendance upload, and of a newer terminal's real-time log: whatever the
// bytes, every punch taken is a well-formed one, and nothing is counted twice.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "lib/push/AttendanceLines.h"

namespace {

std::size_t lines_in(std::string_view body) {
  std::size_t lines = 1;
  for (char c : body) lines += c == '\n';
  return lines;
}

void check(const push::AttendanceBody& parsed, std::string_view body) {
  if (parsed.punches.size() + parsed.malformed > lines_in(body)) std::abort();
  for (const push::PushedPunch& punch : parsed.punches) {
    if (!push::is_user_id(punch.user_id) || !push::is_punch_time(punch.time)) std::abort();
    if (punch.state < 0 || punch.state > 65535 || punch.verify < 0 || punch.verify > 65535) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  check(push::parse_attendance_lines(body), body);
  check(push::parse_realtime_lines(body), body);
  return 0;
}
