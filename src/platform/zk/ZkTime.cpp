/*
 * Converts timestamps to and from a single count of seconds in which months all have 31 days, and
 * separately checks whether the fields form a real date.
 */
#include "platform/zk/ZkTime.h"

namespace zk {

Timestamp decode_time(std::uint32_t packed) {
  Timestamp t;
  std::uint32_t v = packed;
  t.second = static_cast<int>(v % 60);
  v /= 60;
  t.minute = static_cast<int>(v % 60);
  v /= 60;
  t.hour = static_cast<int>(v % 24);
  v /= 24;
  t.day = static_cast<int>(v % 31) + 1;
  v /= 31;
  t.month = static_cast<int>(v % 12) + 1;
  v /= 12;
  t.year = 2000 + static_cast<int>(v);
  return t;
}

std::uint32_t encode_time(const Timestamp& t) {
  // 2024-03-05 10:20:30 gives (24 * 12 + 2) * 31 + 4 = 8994 days, and 8994 * 86400 + 37230 =
  // 777118830.
  const std::uint32_t days = (static_cast<std::uint32_t>(t.year - 2000) * 12 +
                              static_cast<std::uint32_t>(t.month - 1)) *
                                 31 +
                             static_cast<std::uint32_t>(t.day - 1);
  return days * 86400u + static_cast<std::uint32_t>(t.hour * 3600 + t.minute * 60 + t.second);
}

bool is_real_date(const Timestamp& t) {
  // Must come first: the month indexes kDays below. Decoding can yield 31 February, which the day
  // test refuses.
  if (t.month < 1 || t.month > 12 || t.day < 1) return false;
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (t.year % 4 == 0 && t.year % 100 != 0) || t.year % 400 == 0;
  const int month_days = kDays[t.month - 1] + (t.month == 2 && leap ? 1 : 0);
  return t.day <= month_days && t.hour >= 0 && t.hour < 24 && t.minute >= 0 && t.minute < 60 && t.second >= 0 &&
         t.second < 60;
}

}  // namespace zk
