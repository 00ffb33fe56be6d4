/*
 * Moves the host's local time by the offset, then swaps a result outside the packable range for
 * the nearer end.
 */
#include "SimClock.h"

#include <QDateTime>

zk::Timestamp SimClock::now() const {
  const QDateTime moved = QDateTime::currentDateTime().addSecs(offset_s_);
  const QDate date = moved.date();
  const QTime time = moved.time();
  zk::Timestamp t{date.year(), date.month(), date.day(), time.hour(), time.minute(), time.second()};
  if (t.year < 2000) return zk::Timestamp{2000, 1, 1, 0, 0, 0};
  const zk::Timestamp last{2133, 8, 18, 6, 28, 15};
  // Each factor exceeds its field's largest value, so keys sort as the timestamps do; they count
  // no real seconds.
  const auto key = [](const zk::Timestamp& v) {
    return ((((static_cast<std::int64_t>(v.year) * 13 + v.month) * 32 + v.day) * 24 + v.hour) * 60 + v.minute) * 60 +
           v.second;
  };
  return key(t) > key(last) ? last : t;
}
