/*
 * Builds the support report in two stages and writes text files for their owner. Gathering
 * collects plain facts from the system, the store, the journal and the log, turning a failed read
 * of the record or journal into a message among the facts. Formatting then works on those facts
 * alone, after the caller has added the window's own texts, and masks secrets before returning.
 * Writing is separate and does no masking itself, so it must be given text that is already masked.
 */
#include "lib/core/SupportReport.h"

#include <QFileInfo>
#include <QSaveFile>
#include <QSysInfo>

#include <sstream>
#include <stdexcept>

#include "lib/core/ClientVersion.h"
#include "lib/core/Clock.h"
#include "lib/core/EventLog.h"
#include "lib/core/SecretMask.h"
#include "lib/core/TimeText.h"
#include "lib/helpers/Helpers.h"
#include "lib/journal/PunchJournal.h"

namespace {

void section(std::ostringstream& out, const char* title) { out << "\n== " << title << " ==\n"; }

// The reason is added in brackets only when there is one, so a cycle without it ends at its
// outcome.
void cycle_line(std::ostringstream& out, const journal::CycleEntry& cycle) {
  out << cycle.started_at << " - " << cycle.ended_at << "  read " << cycle.terminals_read << " of "
      << cycle.terminals_listed << ", new punches " << cycle.punches_new << ", day records sent "
      << cycle.day_records_sent << ", " << cycle.outcome;
  if (!cycle.reason.empty()) out << " (" << cycle.reason << ")";
  out << "\n";
}

}  // namespace

// A null journal or log leaves its path empty, and the formatter takes an empty path to mean that
// there is none.
SupportFacts gather_support_facts(const journal::PunchJournal* journal, const EventLog* log) {
  SupportFacts facts;
  facts.made = now_local();
  facts.version = kClientVersion;
  facts.platform = QSysInfo::prettyProductName().toStdString() + ", kernel " + QSysInfo::kernelType().toStdString() +
                   " " + QSysInfo::kernelVersion().toStdString() + ", " +
                   QSysInfo::currentCpuArchitecture().toStdString();
  facts.qt_version = qVersion();
  facts.settings_location = settings_location().toStdString();
  try {
    facts.record = read_user_data();
  } catch (const std::exception& error) {
    // The record keeps its initial value here; the non-empty error is what keeps the formatter
    // from printing it as settings.
    facts.settings_error = error.what();
  }
  if (journal) {
    facts.journal_path = journal->path();
    try {
      facts.journal_totals = journal->totals();
      // Totals are stored before the cycles are read: if the second read fails, the report shows
      // the totals and the error together.
      facts.cycles = journal->recent_cycles(kReportCycles);
    } catch (const std::exception& error) {
      facts.journal_error = error.what();
    }
  }
  if (log) {
    facts.log_path = log->path();
    facts.log_tail = log->tail(kReportLogBytes);
  }
  return facts;
}

std::string support_report_text(const SupportFacts& facts) {
  std::ostringstream out;
  out << "Zorvik report for support, made " << watermark_text(facts.made).toStdString() << "\n";
  section(out, "Versions");
  out << "Zorvik " << facts.version << "\nQt " << facts.qt_version << "\nPlatform: " << facts.platform << "\n";
  section(out, "Settings (secrets masked)");
  out << "Stored in " << facts.settings_location << "\n";
  if (facts.settings_error.empty()) {
    // Masked by member while the structure is still there; once it is flat text, only the text
    // masking at the end applies.
    out << jsontext::compact(mask_secret_members(facts.record)) << "\n";
  } else {
    out << "Not readable: " << facts.settings_error << "\n";
  }
  section(out, "Push page");
  out << (facts.push_status.empty() ? std::string("(no push yet)") : facts.push_status) << "\n";
  section(out, "Terminals, as the last cycle found them");
  if (facts.terminal_lines.empty()) out << "(none yet)\n";
  for (const std::string& line : facts.terminal_lines) out << line << "\n";
  section(out, "Journal");
  if (facts.journal_path.empty()) {
    out << "(no journal open)\n";
  } else {
    out << "File " << facts.journal_path << "\n";
    if (facts.journal_totals) {
      const journal::Totals& totals = *facts.journal_totals;
      out << "Punches held " << totals.held << ", not yet delivered " << totals.undelivered;
      if (!totals.oldest_undelivered.empty()) out << " (oldest " << totals.oldest_undelivered << ")";
      out << ", file size " << totals.file_bytes << " bytes\n";
    }
    if (!facts.journal_error.empty()) out << "Not readable: " << facts.journal_error << "\n";
  }
  section(out, "Last push cycles, newest first");
  if (facts.cycles.empty()) out << "(none recorded)\n";
  for (const journal::CycleEntry& cycle : facts.cycles) cycle_line(out, cycle);
  section(out, "Event log, last lines");
  if (facts.log_path.empty()) {
    out << "(no event log)\n";
  } else {
    out << "File " << facts.log_path << "\n" << facts.log_tail;
  }
  // Covers what the member masking does not reach, such as error messages, terminal lines and the
  // log's tail.
  return mask_secrets(out.str());
}

void write_private_text_file(const std::string& path, const std::string& text) {
  const QString name = QString::fromStdString(path);
  if (QFileInfo(name).isDir()) throw std::runtime_error(path + " is a folder; choose a file name");
  // QSaveFile writes to a temporary file and replaces the target on commit. Throwing before that
  // discards the temporary file and leaves an existing report as it was.
  QSaveFile file(name);
  if (!file.open(QIODevice::WriteOnly) || file.write(text.data(), static_cast<qint64>(text.size())) < 0) {
    throw std::runtime_error("Cannot write " + path + ": " + file.errorString().toStdString());
  }
  // Set before the commit, so the file does not appear under its final name with wider permissions
  // first.
  file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
  if (!file.commit()) throw std::runtime_error("Cannot write " + path + ": " + file.errorString().toStdString());
}
