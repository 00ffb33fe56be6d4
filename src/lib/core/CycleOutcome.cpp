/*
 * Reduces the full result of a push cycle to the few values a health display needs, and puts them
 * into text. cycle_outcome_of copies the counts and the end time, and asks cycle_result for the
 * kind of ending and cycle_reason for the words. health_of grades such an outcome, while
 * health_summary formats it without grading it.
 */
#include "lib/core/CycleOutcome.h"

#include "lib/core/CycleReason.h"
#include "lib/core/PushCycle.h"
#include "lib/core/TimeText.h"

CycleResult cycle_result(PushOutcome outcome) {
  switch (outcome) {
    case PushOutcome::Uploaded: return CycleResult::Uploaded;
    case PushOutcome::NothingNew: return CycleResult::UpToDate;
    default: return CycleResult::NotDelivered;
  }
}

CycleHealth health_of(const CycleOutcome& cycle) {
  // No terminal read is tested before the counts are compared, because 0 read of 0 listed would
  // otherwise pass as Healthy.
  if (cycle.result == CycleResult::NotDelivered || cycle.terminals_read == 0) return CycleHealth::Failing;
  return cycle.terminals_read >= cycle.terminals_listed ? CycleHealth::Healthy : CycleHealth::Incomplete;
}

QString health_summary(const std::optional<QDateTime>& last_accepted, const std::optional<CycleOutcome>& last) {
  const QString accepted = last_accepted ? operator_time_text(*last_accepted) : QStringLiteral("none yet");
  const QString read = last ? QStringLiteral("%1 of %2").arg(last->terminals_read).arg(last->terminals_listed)
                            : QStringLiteral("-");
  const QString summary = QStringLiteral("Zorvik\nLast upload accepted: %1\nTerminals read: %2").arg(accepted, read);
  if (!last || last->reason.empty()) return summary;
  return summary + QLatin1Char('\n') + QString::fromStdString(last->reason);
}

CycleOutcome cycle_outcome_of(const PushCycleResult& result) {
  CycleOutcome cycle;
  cycle.result = cycle_result(result.outcome);
  cycle.terminals_listed = result.terminals_listed;
  cycle.terminals_read = result.terminals_read;
  cycle.finished = result.finished;
  cycle.reason = cycle_reason(result);
  return cycle;
}
