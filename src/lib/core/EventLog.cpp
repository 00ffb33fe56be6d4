/*
 * Appends events as single lines to a log file and keeps a limited row of numbered older files.
 * write masks and flattens the text first, then under the mutex makes sure the folder exists,
 * rotates if the line would not fit, and appends. The file is opened anew for each event, so no
 * handle stays open across a rotation. tail takes the same mutex, so it does not read while a
 * rotation or write of this object is half done.
 */
#include "lib/core/EventLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <utility>

#include "lib/core/Clock.h"
#include "lib/core/SecretMask.h"
#include "lib/core/TimeText.h"
#include "lib/journal/JournalFile.h"

namespace {

// One event, one line: line ends become " | ", other control characters a space.
std::string one_line(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\r' || c == '\n') {
      // A CRLF pair is one line end: "a\r\nb" becomes "a | b" with a single separator.
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      out += " | ";
    } else if (c < 0x20 || c == 0x7f) {
      out += ' ';
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

QString numbered(const std::string& path, int number) {
  return QString::fromStdString(path) + QLatin1Char('.') + QString::number(number);
}

// The last `max_bytes` of a file; `cut` tells whether its start was left out.
QByteArray read_end(const QString& file_name, qint64 max_bytes, bool& cut) {
  QFile file(file_name);
  cut = false;
  if (!file.open(QIODevice::ReadOnly)) return {};
  if (file.size() > max_bytes) {
    cut = true;
    file.seek(file.size() - max_bytes);
  }
  return file.readAll();
}

}  // namespace

EventLog::EventLog(std::string path, std::size_t max_bytes, int files)
    : path_(std::move(path)), max_bytes_(max_bytes), files_(files < 1 ? 1 : files) {}

// Beside the punch journal, in the data folder of the settings location.
std::string EventLog::default_path() {
  const QString journal = QString::fromStdString(journal::default_journal_path());
  return QDir(QFileInfo(journal).path()).filePath(QStringLiteral("zorvik.log")).toStdString();
}

void EventLog::write(const std::string& what) {
  const std::string line = watermark_text(now_local()).toStdString() + "  " + one_line(mask_secrets(what)) + "\n";
  std::lock_guard lock(mutex_);
  const QString name = QString::fromStdString(path_);
  try {
    journal::create_owner_only_folders(QFileInfo(name).absolutePath());
  } catch (const std::exception& error) {
    last_error_ = error.what();
    return;
  }
  const QFileInfo info(name);
  // An empty file is not rotated, and a line longer than max_bytes_ is still written whole, so a
  // file can exceed the limit by one such line.
  if (info.exists() && info.size() > 0 && static_cast<std::size_t>(info.size()) + line.size() > max_bytes_) rotate();
  QFile file(name);
  // Asked before open, which creates the file; a file that was already there keeps its
  // permissions.
  const bool existed = file.exists();
  if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) {
    last_error_ = "cannot open " + path_ + ": " + file.errorString().toStdString();
    return;
  }
  if (!existed) file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
  if (file.write(line.data(), static_cast<qint64>(line.size())) != static_cast<qint64>(line.size())) {
    last_error_ = "cannot write " + path_ + ": " + file.errorString().toStdString();
    return;
  }
  last_error_.clear();
}

// Under the lock: the oldest file goes, each other one moves one number up.
void EventLog::rotate() {
  const QString name = QString::fromStdString(path_);
  if (files_ == 1) {
    QFile::remove(name);
    return;
  }
  QFile::remove(numbered(path_, files_ - 1));
  // Goes from the highest number down, because QFile::rename does not overwrite an existing file.
  // With files_ at 3, ".2" has been removed, ".1" becomes ".2", and then the log itself becomes
  // ".1".
  for (int number = files_ - 2; number >= 1; --number)
    QFile::rename(numbered(path_, number), numbered(path_, number + 1));
  QFile::rename(name, numbered(path_, 1));
}

std::string EventLog::tail(std::size_t max_bytes) const {
  std::lock_guard lock(mutex_);
  const qint64 wanted = static_cast<qint64>(max_bytes);
  bool cut = false;
  QByteArray text = read_end(QString::fromStdString(path_), wanted, cut);
  // The older file is read only when the current one fitted whole, so the joined text has no gap.
  // With 1000 bytes wanted and 300 in the current file, up to 700 come from the end of ".1", and
  // cut then tells whether that older part was shortened.
  if (!cut && text.size() < wanted && files_ > 1) text.prepend(read_end(numbered(path_, 1), wanted - text.size(), cut));
  // A tail cut inside a line starts at the next whole one.
  if (cut) {
    const qsizetype line_end = text.indexOf('\n');
    text = line_end < 0 ? QByteArray() : text.mid(line_end + 1);
  }
  return text.toStdString();
}

std::string EventLog::last_error() const {
  std::lock_guard lock(mutex_);
  return last_error_;
}

std::function<void(const std::string&)> EventLog::writer() {
  return [this](const std::string& what) { write(what); };
}
