/*
 * Formats journal entries as rows of text for two tables, push cycles and punches. The header
 * functions and the row functions are tied only by position, so a column added, removed or moved
 * in one has to change in the other as well. day_punches reads one day from the journal, limits it
 * and passes it through punch_rows.
 */
#include "lib/core/HistoryRows.h"

#include "lib/journal/PunchJournal.h"

std::vector<std::string> cycle_headers() {
  return {"Started", "Ended", "Terminals read", "New punches", "Day records sent", "Outcome", "Reason"};
}

TextRows cycle_rows(const std::vector<journal::CycleEntry>& cycles) {
  TextRows rows;
  rows.reserve(cycles.size());
  for (const journal::CycleEntry& cycle : cycles) {
    rows.push_back({cycle.started_at, cycle.ended_at,
                    std::to_string(cycle.terminals_read) + " of " + std::to_string(cycle.terminals_listed),
                    std::to_string(cycle.punches_new), std::to_string(cycle.day_records_sent), cycle.outcome,
                    cycle.reason});
  }
  return rows;
}

std::vector<std::string> punch_headers() {
  return {"Time", "User", "Terminal", "Serial", "State", "Verify", "Source", "Delivered"};
}

TextRows punch_rows(const std::vector<journal::HeldPunch>& punches) {
  TextRows rows;
  rows.reserve(punches.size());
  for (const journal::HeldPunch& held : punches) {
    const journal::Punch& punch = held.punch;
    // A delivered punch shows its delivery time, or "yes" when none is recorded.
    rows.push_back({punch.time, punch.user_id, punch.terminal, punch.serial, std::to_string(punch.state),
                    std::to_string(punch.verify), punch.source,
                    held.delivered ? (held.delivered_at.empty() ? "yes" : held.delivered_at) : "not yet"});
  }
  return rows;
}

DayPunches day_punches(const journal::PunchJournal& journal, const std::string& date, const std::string& terminal) {
  std::vector<journal::HeldPunch> held = journal.punches_on(date, terminal);
  DayPunches day;
  // Counted before the cut: a day of 25000 punches gives held 25000 but 20000 rows.
  day.held = held.size();
  if (held.size() > kHistoryDayPunches) held.resize(kHistoryDayPunches);
  day.rows = punch_rows(held);
  return day;
}
