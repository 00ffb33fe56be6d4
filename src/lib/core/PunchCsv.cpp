/*
 * Builds CSV text from journaled punches and writes it to a file that appears only when complete.
 * Each line passes its fields through csv_field(), which defuses formulas and then quotes. Both
 * writers end in write_punch_csv_from(), which gathers lines in a buffer, writes it out in chunks
 * and commits at the end.
 */
#include "lib/core/PunchCsv.h"

#include <QFileInfo>
#include <QSaveFile>

#include <stdexcept>

namespace {

bool starts_like_a_formula(std::string_view text) {
  if (text.empty()) return false;
  switch (text.front()) {
    case '=':
    case '+':
    case '-':
    case '@':
    case '\t':
    case '\r': return true;
    default: return false;
  }
}

bool needs_quotes(std::string_view text) {
  if (text.find_first_of(",\"\r\n") != std::string_view::npos) return true;
  return !text.empty() && (text.front() == ' ' || text.back() == ' ');
}

}  // namespace

std::string csv_field(std::string_view text) {
  // The apostrophe goes in before quoting, so it ends up inside the quotes: =A1,"x" becomes
  // "'=A1,""x""".
  std::string field = starts_like_a_formula(text) ? "'" + std::string(text) : std::string(text);
  if (!needs_quotes(field)) return field;
  std::string quoted = "\"";
  for (const char c : field) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  quoted += '"';
  return quoted;
}

std::string punch_csv_header() {
  return "date,time,user_id,terminal,serial,state,verify,source,delivered,delivered_at";
}

std::string punch_csv_line(const journal::HeldPunch& held) {
  const journal::Punch& punch = held.punch;
  const std::string date = punch.time.substr(0, 10);
  // The size test keeps substr() from throwing on a text shorter than 11 characters; a time with
  // no clock part gives an empty field.
  const std::string clock = punch.time.size() > 11 ? punch.time.substr(11) : std::string();
  std::string line;
  for (const std::string& field :
       {date, clock, punch.user_id, punch.terminal, punch.serial, std::to_string(punch.state),
        std::to_string(punch.verify), punch.source, std::string(held.delivered ? "yes" : "no"), held.delivered_at}) {
    if (!line.empty()) line += ',';
    line += csv_field(field);
  }
  return line;
}

std::size_t write_punch_csv(const std::string& path, const std::vector<journal::HeldPunch>& punches) {
  return write_punch_csv_from(path, [&punches](const std::function<void(const journal::HeldPunch&)>& visit) {
    for (const journal::HeldPunch& held : punches) visit(held);
  });
}

std::size_t write_punch_csv_from(const std::string& path, const EachHeldPunch& each) {
  const QString name = QString::fromStdString(path);
  if (QFileInfo(name).isDir()) throw std::runtime_error(path + " is a folder; choose a file name");
  // QSaveFile writes to a temporary file and replaces `path` in commit(). An exception out of
  // `each` leaves before that, and the file already there stays as it was.
  QSaveFile file(name);
  if (!file.open(QIODevice::WriteOnly)) {
    throw std::runtime_error("Cannot write " + path + ": " + file.errorString().toStdString());
  }
  std::string text = punch_csv_header() + "\r\n";
  std::size_t written = 0;
  each([&](const journal::HeldPunch& held) {
    text += punch_csv_line(held);
    text += "\r\n";
    ++written;
    // Written out once past 1 MiB, so the buffer never holds more than that plus one line, however
    // many punches come.
    if (text.size() > (1 << 20)) {
      file.write(text.data(), static_cast<qint64>(text.size()));
      text.clear();
    }
  });
  file.write(text.data(), static_cast<qint64>(text.size()));
  // QSaveFile remembers a failed write and makes commit() return false, so errors of the writes
  // above surface here too.
  if (!file.commit()) throw std::runtime_error("Cannot write " + path + ": " + file.errorString().toStdString());
  return written;
}
