#pragma once
// The journal's files on disk: where they live, created for their owner only, and set aside when
// they cannot be used.
#include <QDateTime>
#include <QString>

#include <cstdint>
#include <string>

namespace journal {

// "<local application data>/Company/Veltrane/punches.sqlite": $XDG_DATA_HOME (~/.local/share) on
// Linux, the local application data folder on Windows.
std::string default_journal_path();

// Creates the folders missing on the way to `folder`, each for its owner only (0700); folders that
// exist are left as they are. Throws JournalError when one cannot be made.
void create_owner_only_folders(const QString& folder);

// Makes `file` owner-only (0600) before anything is written into it, creating it empty when it is
// missing. Returns whether it existed. Throws JournalError when it can be neither made nor set so.
bool prepare_owner_only_file(const QString& file);

// Renames the file and its companions (write-ahead log, shared memory index, rollback journal) to
// "<file>.damaged-<yyyyMMdd-HHmmss>" (a number added when that is taken). Returns the new name of
// the file; throws JournalError when it cannot be moved.
QString move_aside(const QString& file, const QDateTime& now);

// The bytes the journal takes on disk: the file and its write-ahead log.
std::int64_t journal_file_bytes(const QString& file);

}  // namespace journal
