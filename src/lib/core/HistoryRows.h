#pragma once
// The History page's tables as rows of texts: the recent push cycles and the punches of a day,
// read from the punch journal within bounds so that a large journal never holds the window.
#include <cstddef>
#include <string>
#include <vector>

#include "lib/journal/JournalTypes.h"

namespace journal {
class PunchJournal;
}

using TextRows = std::vector<std::vector<std::string>>;

// The cycles the page lists, and the punches of one day it shows, at most.
inline constexpr std::size_t kHistoryCycles = 200;
inline constexpr std::size_t kHistoryDayPunches = 20000;

std::vector<std::string> cycle_headers();
TextRows cycle_rows(const std::vector<journal::CycleEntry>& cycles);

std::vector<std::string> punch_headers();
TextRows punch_rows(const std::vector<journal::HeldPunch>& punches);

// What the page shows of a day: its rows (at most kHistoryDayPunches) and how many the day holds.
struct DayPunches {
  TextRows rows;
  std::size_t held = 0;
};
// The punches of `date` ("YYYY-MM-DD") at `terminal` ("" = every terminal). Blocks on the journal.
DayPunches day_punches(const journal::PunchJournal& journal, const std::string& date, const std::string& terminal);
