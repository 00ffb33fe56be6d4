/*
 * Decides between a log's tail and the whole log: a usable position, a grown count and a matching
 * serial are needed for the tail.
 */
#include "screens/DashboardScreen/PushData/Threds/TailRead.h"

bool tail_may_serve(const LogMark& mark, std::size_t reported_count) {
  return mark.count > 0 && reported_count > mark.count;
}

ReadLog read_log(zk::Connection& connection, const StoredMark* mark, const CommonWatermark& common,
                 const std::optional<std::size_t>& reported_count, std::optional<std::string>& serial,
                 const std::function<std::string()>& ask_serial) {
  // Null after a reset and for a time mark, which names no position.
  const LogMark* position = mark && !common.reset ? std::get_if<LogMark>(mark) : nullptr;
  if (position && reported_count && tail_may_serve(*position, *reported_count)) {
    if (!serial) serial = ask_serial();
    if (*serial == position->serial) {
      const LogMark fingerprint = *position;
      // The mark's record sits at count - 1: with a mark at 100 and 120 reported, reading starts
      // at 99 and covers 21 records. tail_may_serve rules out a count of 0, which would wrap.
      zk::LogTail tail = connection.get_attendance_from(position->count - 1,
                                                        [&fingerprint](const zk::AttendanceRecord& record) {
                                                          return is_mark_record(record, fingerprint);
                                                        });
      return ReadLog{tail.first, std::move(tail.records)};
    }
  }
  return ReadLog{0, connection.get_attendance()};
}
