#pragma once
// A terminal's log records as the punch journal holds them.
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "lib/journal/JournalTypes.h"
#include "platform/zk/ZkClient.h"
#include "screens/DashboardScreen/PushData/Threds/LogSelection.h"

// The records of `log` that `selection` keeps, in the log's order, each with the terminal's
// address piece as listed and its serial. Times are written as the terminal gave them, a
// garbage date included.
std::vector<journal::Punch> journal_punches(const std::string& address, const std::string& serial,
                                            const std::vector<zk::AttendanceRecord>& log,
                                            const LogSelection& selection);

// The same records handed to `sink` one at a time, so that they are never all held as rows.
void for_each_journal_punch(const std::string& address, const std::string& serial,
                            const std::vector<zk::AttendanceRecord>& log, const LogSelection& selection,
                            const std::function<void(const journal::Punch&)>& sink);
