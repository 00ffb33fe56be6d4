#pragma once
// One terminal's part of a cycle: open it, tell whether its log changed since its mark, read it
// when it did, and keep the records that are new. Runs on the thread that calls it, which also
// opens and closes the terminal's connection.
#include <cstddef>
#include <functional>
#include <limits>
#include <optional>
#include <string>

#include "lib/core/LogMark.h"
#include "lib/core/PushCycleResult.h"
#include "lib/zklib/ZkLib.h"
#include "screens/DashboardScreen/PushData/Threds/LogSelection.h"
#include "screens/DashboardScreen/PushData/Threds/PunchSummary.h"

// A log whose serial and count are those of its mark is left unread, but read at the latest in
// the cycle after this many such cycles in a row: a full log that drops its oldest record for each
// new one keeps its count.
inline constexpr int kMaxSkippedReads = 9;

struct TerminalHarvest {
  bool read = false;                        // the terminal answered every query this cycle needed
  bool log_read = false;                    // its log was transferred (false when its count showed no change)
  std::string reason;                       // why it was not read, in the operator's words
  bool connected = false;                   // it was not read although its connection opened
  bool echo_answered = true;                // its host answered the sweep's ping
  PunchBatch punches;                       // the new records, in the log's order (without `keep`)
  std::size_t kept_new = 0;                 // with `keep`: the records new to it
  LogMark mark;                             // where its log stands, when read
  std::optional<std::size_t> records;       // what its count query reported
  std::optional<long long> clock_offset_s;  // its clock less the client's, when it answered
  // Set when `admit` refused the log read: the records it would have brought. Nothing was read.
  std::optional<std::size_t> waits_for_records;
};

// Takes the records of a log read that the selection keeps, before the terminal's mark is made:
// the punch journal writes them here. The log as decoded is let go before: only the kept records
// are held, at twelve bytes each, while the journal is waited for. Returns how many were new to
// it; throws to fail the read (the terminal then counts as not read and its mark stays).
using KeepRecords = std::function<std::size_t(const std::string& serial, const PunchBatch& kept)>;

// Asked, once the terminal's count is known, whether a log read of about this many records may
// go now (its records are held in memory until they are kept). False: the harvest ends before the
// read, with `waits_for_records` set, and the connection closes.
using AdmitLogRead = std::function<bool(std::size_t records)>;

// The records a read of a log holding `reported_count` is expected to bring: its tail from the
// mark's record when a tail read may serve, otherwise the whole log; unknown counts (0) as the
// largest size.
std::size_t expected_log_records(const LogMark* position, std::size_t reported_count);

// `on_progress`, when set, hears how far the log read is (address, records read, total). With
// `keep` the selected records go to it instead of into `punches`, and `kept_new` holds its count.
TerminalHarvest harvest_terminal(
    const ZkLib& terminals, const std::string& address, const StoredMark* mark, const CommonWatermark& common,
    const std::function<void(const std::string&, std::size_t, std::size_t)>& on_progress = {},
    const KeepRecords& keep = {}, const AdmitLogRead& admit = {});

// What the push page shows of the terminal at `address` after `harvest`.
TerminalState terminal_state(const std::string& address, const TerminalHarvest& harvest);

// True when the count the terminal reports shows that nothing was added since `mark` (the serial
// is compared as well before the log is left unread).
bool count_unchanged(const LogMark& mark, std::size_t reported_count);
