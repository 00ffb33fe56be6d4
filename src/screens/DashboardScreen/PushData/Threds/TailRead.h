#pragma once
// The read of one terminal's log in a cycle: when its count grew since its mark and its serial is
// the mark's, only the records from the mark's record on are read (at that record's place in the
// terminal's buffer), after the record there proved to be the mark's fingerprint. Otherwise, and
// whenever the terminal cannot serve such a read, the whole log. Runs on the caller's thread.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "lib/core/LogMark.h"
#include "platform/zk/ZkClient.h"
#include "screens/DashboardScreen/PushData/Threds/LogSelection.h"

// `reported_count` is what the terminal's count query said (unset when not asked); `serial` the
// terminal's serial when already known, set here when it had to be asked for (through
// `ask_serial`). Throws zk::Error as the log read does.
ReadLog read_log(zk::Connection& connection, const StoredMark* mark, const CommonWatermark& common,
                 const std::optional<std::size_t>& reported_count, std::optional<std::string>& serial,
                 const std::function<std::string()>& ask_serial);

// True when a log that now holds `reported_count` records has only grown since `mark`, so that
// its tail from the mark's record on holds everything new.
bool tail_may_serve(const LogMark& mark, std::size_t reported_count);
