#include "screens/DashboardScreen/PushData/Threds/JournalRecords.h"

#include "screens/DashboardScreen/PushData/Threds/PunchSummary.h"

void for_each_journal_punch(const std::string& address, const std::string& serial,
                            const std::vector<zk::AttendanceRecord>& log, const LogSelection& selection,
                            const std::function<void(const journal::Punch&)>& sink) {
  journal::Punch punch;
  punch.terminal = address;
  punch.serial = serial;
  punch.source = "pull";
  const std::size_t first = selection.later_than ? 0 : std::min(selection.from, log.size());
  for (std::size_t position = first; position < log.size(); ++position) {
    const zk::AttendanceRecord& record = log[position];
    if (!selection.keeps(position, punch_time(record.timestamp))) continue;
    punch.user_id = record.user_id;
    punch.time = format_timestamp(record.timestamp);
    // The fields the terminal client decodes, as text: user and time.
    punch.raw = record.user_id + ' ' + punch.time;
    sink(punch);
  }
}

std::vector<journal::Punch> journal_punches(const std::string& address, const std::string& serial,
                                            const std::vector<zk::AttendanceRecord>& log,
                                            const LogSelection& selection) {
  std::vector<journal::Punch> punches;
  for_each_journal_punch(address, serial, log, selection,
                         [&punches](const journal::Punch& punch) { punches.push_back(punch); });
  return punches;
}
