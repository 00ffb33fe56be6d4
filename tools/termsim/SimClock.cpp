#include "SimClock.h"

#include <ctime>

zk::Timestamp SimClock::now() const {
  const std::time_t moved = std::time(nullptr) + static_cast<std::time_t>(offset_s_);
  std::tm local{};
  ::localtime_r(&moved, &local);
  zk::Timestamp t{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec};
  if (t.year < 2000) return zk::Timestamp{2000, 1, 1, 0, 0, 0};
  const zk::Timestamp last{2133, 8, 18, 6, 28, 15};
  const auto key = [](const zk::Timestamp& v) {
    return ((((static_cast<std::int64_t>(v.year) * 13 + v.month) * 32 + v.day) * 24 + v.hour) * 60 + v.minute) * 60 + v.second;
  };
  return key(t) > key(last) ? last : t;
}
