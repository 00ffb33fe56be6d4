#include "screens/DashboardScreen/PushData/Threds/LogSelection.h"

#include <algorithm>

namespace {

LogSelection from_position(std::size_t from, bool shifted = false) {
  LogSelection selection;
  selection.from = from;
  selection.shifted = shifted;
  return selection;
}

bool is_record(const zk::AttendanceRecord& record, const std::string& user_id, const std::string& time) {
  return record.user_id == user_id && punch_time_text(punch_time(record.timestamp)) == time;
}

LogSelection after_position(const std::vector<zk::AttendanceRecord>& log, const std::string& serial,
                            const LogMark& mark) {
  if (serial != mark.serial || mark.count == 0) return LogSelection{};
  // Searched from the mark's position towards the start of the log: a terminal that drops its
  // oldest records moves the mark's record forward by as many as it dropped.
  for (std::size_t position = std::min(mark.count, log.size()); position-- > 0;) {
    if (is_record(log[position], mark.user_id, mark.time))
      return from_position(position + 1, position + 1 < mark.count);
  }
  return LogSelection{};
}

LogSelection after_time(const std::vector<zk::AttendanceRecord>& log, const TimeMark& mark) {
  // The mark was the latest time of a log that has only grown since, so the first record of that
  // time was delivered, and everything after it may be new (a clock set back included).
  const std::optional<PunchTime> time = read_punch_time(mark.time);
  for (std::size_t position = 0; time && position < log.size(); ++position) {
    if (punch_time(log[position].timestamp) == *time) return from_position(position + 1);
  }
  return LogSelection{};
}

}  // namespace

LogSelection select_new_records(const std::vector<zk::AttendanceRecord>& log, const std::string& serial,
                                const StoredMark* mark, const CommonWatermark& common) {
  if (common.reset) return LogSelection{};
  if (!mark) {
    LogSelection selection;
    selection.later_than = common.last_date;
    return selection;
  }
  if (const auto* position = std::get_if<LogMark>(mark)) return after_position(log, serial, *position);
  return after_time(log, std::get<TimeMark>(*mark));
}

LogMark mark_after_read(const std::vector<zk::AttendanceRecord>& log, const std::string& serial,
                        const StoredMark* previous, const LogSelection& selection) {
  LogMark mark;
  mark.serial = serial;
  mark.count = log.size();
  if (!log.empty()) {
    mark.user_id = log.back().user_id;
    mark.time = punch_time_text(punch_time(log.back().timestamp));
  }
  const auto* before = previous ? std::get_if<LogMark>(previous) : nullptr;
  mark.drops_oldest = selection.shifted || (before && before->serial == serial && before->drops_oldest);
  return mark;
}
