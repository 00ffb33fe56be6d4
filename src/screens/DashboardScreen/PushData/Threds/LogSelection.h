#pragma once
// Which records of one terminal's log a cycle sends, and where the log stands afterwards.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "lib/core/LogMark.h"
#include "platform/zk/ZkClient.h"
#include "screens/DashboardScreen/PushData/Threds/PunchTime.h"

// What applies to a terminal that has no mark of its own.
struct CommonWatermark {
  bool reset = false;   // every record of every terminal goes
  PunchTime last_date;  // otherwise the records later than this
};

// A log as a read brought it: the whole log, or its tail from position `first` on (the mark's
// record first).
struct ReadLog {
  std::size_t first = 0;
  std::vector<zk::AttendanceRecord> records;
  std::size_t size() const { return first + records.size(); }  // records the terminal holds
};

// Positions are those of the records read (ReadLog::records), counted from 0.
struct LogSelection {
  std::size_t from = 0;                 // the records from this position on go...
  std::optional<PunchTime> later_than;  // ...unless set: then those later than this, wherever they are
  bool shifted = false;                 // the mark's record was found at an earlier position

  bool keeps(std::size_t position, PunchTime time) const { return later_than ? time > *later_than : position >= from; }
};

// After a reset every record; for a terminal without a mark the records later than the common
// watermark; otherwise the records after the mark's record: looked for at the mark's position
// and, when the terminal dropped its oldest records, before it. A different serial, or a
// fingerprint found nowhere (log cleared, terminal replaced or reset), sends the whole log again.
// An earlier time mark sends the records after the first record of that time, or the whole log
// when no record has it.
LogSelection select_new_records(const ReadLog& log, const std::string& serial, const StoredMark* mark,
                                const CommonWatermark& common);
LogSelection select_new_records(const std::vector<zk::AttendanceRecord>& log, const std::string& serial,
                                const StoredMark* mark, const CommonWatermark& common);

// Where the log stands once `log` was delivered.
LogMark mark_after_read(const ReadLog& log, const std::string& serial, const StoredMark* previous,
                        const LogSelection& selection);
LogMark mark_after_read(const std::vector<zk::AttendanceRecord>& log, const std::string& serial,
                        const StoredMark* previous, const LogSelection& selection);

// True when `record` is the mark's fingerprint: the last record it delivered.
bool is_mark_record(const zk::AttendanceRecord& record, const LogMark& mark);
