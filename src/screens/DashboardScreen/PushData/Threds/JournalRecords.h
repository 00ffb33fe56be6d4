#pragma once
// A terminal's log records as the punch journal holds them.
#include <cstddef>
#include <functional>
#include <string>

#include "lib/journal/JournalTypes.h"
#include "screens/DashboardScreen/PushData/Threds/PunchSummary.h"

// The punches of `selected` (the records of one terminal's read that are to be journaled, in its
// log's order) handed to `sink` one at a time, each with the terminal's address piece as listed
// and its serial, so that they are never all held as rows.
void for_each_journal_punch(const std::string& address, const std::string& serial, const PunchBatch& selected,
                            const std::function<void(const journal::Punch&)>& sink);
