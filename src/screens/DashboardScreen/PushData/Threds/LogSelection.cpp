#include "screens/DashboardScreen/PushData/Threds/LogSelection.h"

#include <algorithm>

namespace {

// The records read, and the position in the terminal's log of the first of them.
struct LogView {
  std::size_t first;
  const std::vector<zk::AttendanceRecord>& records;
  std::size_t size() const { return first + records.size(); }
};

LogSelection from_position(std::size_t from, bool shifted = false) {
  LogSelection selection;
  selection.from = from;
  selection.shifted = shifted;
  return selection;
}

LogSelection after_position(const LogView& log, const std::string& serial, const LogMark& mark) {
  if (serial != mark.serial || mark.count == 0) return LogSelection{};
  // Searched from the mark's position towards the start of the log: a terminal that drops its
  // oldest records moves the mark's record forward by as many as it dropped.
  for (std::size_t position = std::min(mark.count, log.size()); position-- > log.first;) {
    if (is_mark_record(log.records[position - log.first], mark))
      return from_position(position + 1 - log.first, position + 1 < mark.count);
  }
  return LogSelection{};
}

LogSelection after_time(const LogView& log, const TimeMark& mark) {
  // The mark was the latest time of a log that has only grown since, so the first record of that
  // time was delivered, and everything after it may be new (a clock set back included).
  const std::optional<PunchTime> time = read_punch_time(mark.time);
  for (std::size_t position = 0; time && position < log.records.size(); ++position) {
    if (punch_time(log.records[position].timestamp) == *time) return from_position(position + 1);
  }
  return LogSelection{};
}

LogSelection select_in(const LogView& log, const std::string& serial, const StoredMark* mark,
                       const CommonWatermark& common) {
  if (common.reset) return LogSelection{};
  if (!mark) {
    LogSelection selection;
    selection.later_than = common.last_date;
    return selection;
  }
  if (const auto* position = std::get_if<LogMark>(mark)) return after_position(log, serial, *position);
  return after_time(log, std::get<TimeMark>(*mark));
}

LogMark mark_of(const LogView& log, const std::string& serial, const StoredMark* previous,
                const LogSelection& selection) {
  LogMark mark;
  mark.serial = serial;
  mark.count = log.size();
  if (!log.records.empty()) {
    mark.user_id = log.records.back().user_id;
    mark.time = punch_time_text(punch_time(log.records.back().timestamp));
  }
  const auto* before = previous ? std::get_if<LogMark>(previous) : nullptr;
  mark.drops_oldest = selection.shifted || (before && before->serial == serial && before->drops_oldest);
  return mark;
}

}  // namespace

bool is_mark_record(const zk::AttendanceRecord& record, const LogMark& mark) {
  return record.user_id == mark.user_id && punch_time_text(punch_time(record.timestamp)) == mark.time;
}

LogSelection select_new_records(const ReadLog& log, const std::string& serial, const StoredMark* mark,
                                const CommonWatermark& common) {
  return select_in(LogView{log.first, log.records}, serial, mark, common);
}

LogSelection select_new_records(const std::vector<zk::AttendanceRecord>& log, const std::string& serial,
                                const StoredMark* mark, const CommonWatermark& common) {
  return select_in(LogView{0, log}, serial, mark, common);
}

LogMark mark_after_read(const ReadLog& log, const std::string& serial, const StoredMark* previous,
                        const LogSelection& selection) {
  return mark_of(LogView{log.first, log.records}, serial, previous, selection);
}

LogMark mark_after_read(const std::vector<zk::AttendanceRecord>& log, const std::string& serial,
                        const StoredMark* previous, const LogSelection& selection) {
  return mark_of(LogView{0, log}, serial, previous, selection);
}
