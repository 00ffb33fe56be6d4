#pragma once
// "Save a report for support": one text file that tells support what this client is and does,
// with no secret in it. Settings are shown with every secret member masked, and the whole text
// goes through the same masking as the event log before it is written.
#include <QDateTime>

#include <optional>
#include <string>
#include <vector>

#include "lib/journal/JournalTypes.h"
#include "platform/json/JsonText.h"

namespace journal {
class PunchJournal;
}
class EventLog;

struct SupportFacts {
  QDateTime made;
  std::string version;   // the client's
  std::string platform;  // the operating system, its kernel and the CPU architecture
  std::string qt_version;
  std::string settings_location;
  std::string settings_error;               // why the record could not be read, "" when it was
  jsontext::Json record;                    // the stored record as read (masked when written out)
  std::string push_status;                  // the push page's headline and detail line
  std::vector<std::string> terminal_lines;  // the push page's line of each terminal
  std::string journal_path;
  std::optional<journal::Totals> journal_totals;
  std::vector<journal::CycleEntry> cycles;  // newest first
  std::string journal_error;                // why the journal could not be read, "" when it was
  std::string log_path;
  std::string log_tail;
};

// What a report shows of the last cycles and of the log.
inline constexpr std::size_t kReportCycles = 30;
inline constexpr std::size_t kReportLogBytes = 64 * 1024;

// Gathers what the client knows besides the window's own texts (`push_status`, `terminal_lines`
// are left for the caller): versions, platform, the record, the journal's totals and last
// cycles, the log's tail. `journal` and `log` may be null. Blocks on the journal and the store;
// call it off the GUI thread.
SupportFacts gather_support_facts(const journal::PunchJournal* journal, const EventLog* log);

// The report's text, secrets masked.
std::string support_report_text(const SupportFacts& facts);

// Writes `text` to `path` in one step, readable by its owner only. Throws std::runtime_error with
// the reason in words.
void write_private_text_file(const std::string& path, const std::string& text);
