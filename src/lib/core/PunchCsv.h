#pragma once
// The journal's punches as a CSV file for a spreadsheet: one header line, one line per punch.
// Fields are quoted where CSV needs it (a comma, a quote, a line end, a space at either end), and
// a field that a spreadsheet would take for a formula (starting with =, +, -, @, a tab or a
// carriage return) starts with an apostrophe, so that opening the file never runs anything.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/journal/JournalTypes.h"

std::string csv_field(std::string_view text);

// "date,time,user_id,terminal,serial,state,verify,source,delivered,delivered_at"
std::string punch_csv_header();
std::string punch_csv_line(const journal::HeldPunch& held);

// Writes the header and `punches` to `path` in one step (a file there is replaced only once the
// whole text is written); returns the punches written. Throws std::runtime_error, with the reason
// in words, when the file cannot be written; nothing is left at `path` then.
std::size_t write_punch_csv(const std::string& path, const std::vector<journal::HeldPunch>& punches);
// The same, with the punches handed over one at a time by `each` (the journal's walk over a date
// range), so that they are never all held.
using EachHeldPunch = std::function<void(const std::function<void(const journal::HeldPunch&)>&)>;
std::size_t write_punch_csv_from(const std::string& path, const EachHeldPunch& each);
