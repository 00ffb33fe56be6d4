#pragma once
// How one push cycle ended, as whatever shows the client's health (the tray icon) needs it.
#include <QDateTime>
#include <QString>

#include <optional>
#include <string>

enum class PushOutcome;  // lib/core/PushCycle.h

enum class CycleResult {
  Uploaded,      // the service accepted the upload
  UpToDate,      // the terminals read had nothing new
  NotDelivered,  // no terminal read, the upload refused or lost, or an error ended the cycle
};

CycleResult cycle_result(PushOutcome outcome);

struct CycleOutcome {
  CycleResult result = CycleResult::NotDelivered;
  int terminals_listed = 0;  // the terminals of the address list
  int terminals_read = 0;    // those that connected and gave their whole log
  QDateTime finished;
  std::string reason;  // why it ended so, in words (lib/core/CycleReason); "" when not known
};

enum class CycleHealth {
  Healthy,     // every terminal read, and the service holds every punch read
  Incomplete,  // the service holds what was read, but a terminal of the list was not read
  Failing,     // no terminal read, or the punches did not reach the service or were refused
};

CycleHealth health_of(const CycleOutcome& cycle);

struct PushCycleResult;
// What the tray needs of a cycle's result.
CycleOutcome cycle_outcome_of(const PushCycleResult& result);

// Three lines: the product name, the last upload the service accepted ("none yet" before the
// first), and the terminals the last cycle read ("-" before the first cycle ended); then the last
// cycle's reason as a fourth line when it has one.
QString health_summary(const std::optional<QDateTime>& last_accepted, const std::optional<CycleOutcome>& last);
