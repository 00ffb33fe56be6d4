#include "screens/DashboardScreen/PushData/Threds/JournalRecords.h"

#include "screens/DashboardScreen/PushData/Threds/PunchSummary.h"

std::vector<journal::Punch> journal_punches(const std::string& address, const std::string& serial,
                                            const std::vector<zk::AttendanceRecord>& log,
                                            const LogSelection& selection) {
  std::vector<journal::Punch> punches;
  const std::size_t first = selection.later_than ? 0 : std::min(selection.from, log.size());
  punches.reserve(log.size() - first);
  for (std::size_t position = first; position < log.size(); ++position) {
    const zk::AttendanceRecord& record = log[position];
    if (!selection.keeps(position, punch_time(record.timestamp))) continue;
    journal::Punch punch;
    punch.terminal = address;
    punch.serial = serial;
    punch.user_id = record.user_id;
    punch.time = format_timestamp(record.timestamp);
    // The fields the terminal client decodes, as text: user and time.
    punch.raw = record.user_id + ' ' + punch.time;
    punch.source = "pull";
    punches.push_back(std::move(punch));
  }
  return punches;
}
