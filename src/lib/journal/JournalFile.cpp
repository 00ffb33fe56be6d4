#include "lib/journal/JournalFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <array>

#include "lib/journal/JournalTypes.h"
#include "platform/files/OwnerOnly.h"

namespace journal {
namespace {

// What SQLite keeps beside the file while it is in use or after a crash.
constexpr std::array<const char*, 3> kCompanions = {"-wal", "-shm", "-journal"};

std::string native(const QString& path) { return QDir::toNativeSeparators(path).toStdString(); }

}  // namespace

std::string default_journal_path() {
  // The generic data folder is $XDG_DATA_HOME on Linux and the local application data folder on
  // Windows; the settings location's names are added here, so the path does not depend on the
  // application names a program happens to set.
  const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  return QDir::cleanPath(base + "/Company/Veltrane/punches.sqlite").toStdString();
}

void create_owner_only_folders(const QString& folder) {
  const QString failed = files::create_owner_only_folders(folder);
  if (!failed.isEmpty())
    throw JournalError("The folder " + native(failed) + " for the punch journal cannot be created");
}

bool prepare_owner_only_file(const QString& file) {
  if (QFileInfo::exists(file)) {
    // Owner-only before SQLite writes a byte; SQLite gives its companion files the same mode.
    QFile::setPermissions(file, files::kOwnerOnlyFile);
    return true;
  }
  QFile created(file);
  if (!created.open(QIODevice::WriteOnly | QIODevice::NewOnly, files::kOwnerOnlyFile)) {
    throw JournalError("The punch journal " + native(file) +
                       " cannot be created: " + created.errorString().toStdString());
  }
  return false;
}

QString move_aside(const QString& file, const QDateTime& now) {
  const QString stem = file + ".damaged-" + now.toString("yyyyMMdd-HHmmss");
  QString aside = stem;
  for (int n = 2; QFileInfo::exists(aside) || QFileInfo(aside).isSymLink(); ++n)
    aside = stem + "-" + QString::number(n);
  if (!QFile::rename(file, aside) && !QDir().rename(file, aside)) {
    throw JournalError("The damaged punch journal " + native(file) + " cannot be moved aside to " + native(aside));
  }
  for (const char* companion : kCompanions) {
    const QString from = file + companion;
    if (!QFileInfo::exists(from)) continue;
    if (!QFile::rename(from, aside + companion)) {
      // A companion left behind would be taken for part of the fresh journal.
      QFile::remove(from);
    }
  }
  return aside;
}

std::int64_t journal_file_bytes(const QString& file) {
  return QFileInfo(file).size() + QFileInfo(file + "-wal").size();
}

}  // namespace journal
