/*
 * Keeps terminals' punches and the push cycle history in one SQLite file, storing each punch once
 * along with its delivery time. open() comes first: it tries the file, moves an unusable one aside
 * and tries once more with a fresh one. An upload can then read undelivered_days(), fetch those
 * days' punches and finish with mark_delivered(), after which prune_delivered() may drop them.
 * Queries on an open journal hold mutex_ while they use the one connection, callbacks included, so
 * a slow callback holds up other callers.
 */
#include "lib/journal/PunchJournal.h"

#include <QDir>
#include <QFileInfo>
#include <QString>

#include <sqlite3.h>

#include <algorithm>
#include <limits>
#include <optional>

#include "lib/journal/JournalFile.h"
#include "lib/journal/JournalSchema.h"
#include "lib/journal/Statement.h"

namespace journal {
namespace {

// Fixed width and zero padded, so comparing two such texts in SQL compares the times;
// prune_delivered() depends on this.
constexpr char kTimeFormat[] = "yyyy-MM-dd HH:mm:ss";

// The columns read_held() expects, in its order.
#define ZORVIK_HELD_COLUMNS "id, terminal, serial, user_id, time, state, verify, raw, source, delivered_at"

HeldPunch read_held(const Statement& row) {
  HeldPunch held;
  held.id = row.integer(0);
  held.punch.terminal = row.text(1);
  held.punch.serial = row.text(2);
  held.punch.user_id = row.text(3);
  held.punch.time = row.text(4);
  held.punch.state = static_cast<int>(row.integer(5));
  held.punch.verify = static_cast<int>(row.integer(6));
  held.punch.raw = row.text(7);
  held.punch.source = row.text(8);
  held.delivered = !row.is_null(9);
  held.delivered_at = row.text(9);
  return held;
}

std::vector<HeldPunch> read_all_held(Statement& statement) {
  std::vector<HeldPunch> held;
  while (statement.step()) held.push_back(read_held(statement));
  return held;
}

// SQLite takes a negative LIMIT as no limit, so a size above the signed range is clamped; a plain
// cast would turn the largest 64-bit size into -1.
std::int64_t as_limit(std::size_t limit) {
  return static_cast<std::int64_t>(std::min<std::size_t>(limit, std::numeric_limits<std::int64_t>::max()));
}

std::string native(const QString& path) { return QDir::toNativeSeparators(path).toStdString(); }

// A file SQLite cannot use as a database at all, as opposed to a disk that is full, a file locked
// by another program, a folder that refuses writes or a process out of file handles, where a fresh
// journal would fare no better and the file must stay where it is. "Cannot open" counts only for
// a file that its owner cannot read or write.
bool is_damage(int code, const QString& file) {
  if (code == SQLITE_CANTOPEN || code == SQLITE_PERM) {
    const QFileInfo info(file);
    return !info.isReadable() || !info.isWritable();
  }
  return code == SQLITE_NOTADB || code == SQLITE_CORRUPT || code == SQLITE_FORMAT;
}

// SQLITE_OPEN_CREATE is left out, so the file must exist already; prepare_owner_only_file() makes
// it first, with its permissions set. The caller owns the handle.
sqlite3* open_connection(const std::string& path) {
  sqlite3* db = nullptr;
  const int code = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX, nullptr);
  if (code != SQLITE_OK) {
    // A failed open usually still yields a handle, which must be closed. Its message is copied
    // first, because closing frees it.
    const std::string why = db ? sqlite3_errmsg(db) : sqlite3_errstr(code);
    sqlite3_close(db);
    throw SqliteFailure(code, "opening the journal", why);
  }
  sqlite3_busy_timeout(db, 5000);
  return db;
}

struct Attempt {
  sqlite3* db = nullptr;
  std::string why_unusable;  // set when the file has to go aside
  bool was_empty = false;    // the file was there with no bytes in it
};

// Opens `path` as the journal, creating it when missing. A file that cannot serve comes back with
// its reason; what a fresh file would not fix either is thrown.
Attempt attempt_open(const std::string& path) {
  const QString file = QString::fromStdString(path);
  if (QFileInfo(file).isDir()) return {nullptr, "a folder has its name", false};
  Attempt attempt;
  // The size is read before SQLite opens the file, since creating the schema fills it. A file made
  // just now gives false, so it raises no notice.
  attempt.was_empty = prepare_owner_only_file(file) && QFileInfo(file).size() == 0;
  try {
    attempt.db = open_connection(path);
  } catch (const SqliteFailure& failure) {
    if (!is_damage(failure.code(), file)) throw;
    return {nullptr, "it cannot be read: " + failure.message(), false};
  }
  // SQLite reads the file's header only when a query needs it, so a file that is no database can
  // pass open_connection() and fail here.
  try {
    if (auto why = why_not_a_journal(attempt.db)) {
      // Closed before the reason is returned, because open() then renames the file, which Windows
      // refuses while SQLite has it open.
      sqlite3_close(attempt.db);
      return {nullptr, *why, false};
    }
    // The write-ahead log with a sync at every commit: a punch add() returned for is on the disk,
    // through a killed process or a power cut.
    execute(attempt.db, "PRAGMA journal_mode = WAL");
    execute(attempt.db, "PRAGMA synchronous = FULL");
    // After a large read the log file is cut back to this size instead of keeping its peak.
    execute(attempt.db, "PRAGMA journal_size_limit = 8388608");
    create_schema_if_missing(attempt.db);
  } catch (const SqliteFailure& failure) {
    sqlite3_close(attempt.db);
    if (!is_damage(failure.code(), file)) throw;
    return {nullptr, "it cannot be read: " + failure.message(), false};
  }
  return attempt;
}

std::string set_aside_notice(const std::string& path, const std::string& why, const QString& aside) {
  return "The punch journal " + native(QString::fromStdString(path)) + " could not be used (" + why +
         "). It was set aside as " + native(aside) +
         " and a new, empty journal was started. Punches it held that the service had not accepted are not "
         "sent from it; the terminals' marks still hold, so press Reset on the settings page to send the "
         "terminals' logs again.";
}

}  // namespace

std::unique_ptr<PunchJournal> PunchJournal::open(const std::string& path, std::string* notice) {
  const QString file = QString::fromStdString(path);
  try {
    create_owner_only_folders(QFileInfo(file).absolutePath());
    Attempt first = attempt_open(path);
    if (first.db) {
      if (first.was_empty && notice) {
        *notice = "The punch journal " + native(file) + " was empty; a new journal was started in it.";
      }
      return std::unique_ptr<PunchJournal>(new PunchJournal(first.db, path));
    }
    // No handle is open at this point. There is no third attempt: if the fresh file fails too, the
    // caller gets the error and the old file keeps its new name.
    const QString aside = move_aside(file, QDateTime::currentDateTime());
    Attempt fresh = attempt_open(path);
    if (!fresh.db) throw JournalError("a new journal cannot be started either: " + fresh.why_unusable);
    if (notice) *notice = set_aside_notice(path, first.why_unusable, aside);
    return std::unique_ptr<PunchJournal>(new PunchJournal(fresh.db, path));
  } catch (const JournalError& error) {
    throw JournalError("No punch journal can be opened at " + native(file) + ": " + error.what());
  }
}

std::string PunchJournal::default_path() { return default_journal_path(); }

PunchJournal::PunchJournal(sqlite3* db, std::string path) : db_(db), path_(std::move(path)) {}

PunchJournal::~PunchJournal() { sqlite3_close_v2(db_); }

std::size_t PunchJournal::add(const std::vector<Punch>& punches) {
  return add_punches(
      [&punches](const PunchSink& sink) {
        for (const Punch& punch : punches) sink(punch);
      },
      punches.size());
}

// Takes punches as a stream, without a list in memory. Their number is not known beforehand, so a
// failure message gives the position reached instead.
std::size_t PunchJournal::add_each(const std::function<void(const PunchSink&)>& each) {
  return add_punches(each, std::nullopt);
}

std::size_t PunchJournal::add_punches(const std::function<void(const PunchSink&)>& each,
                                      std::optional<std::size_t> total) {
  std::lock_guard lock(mutex_);
  std::size_t given = 0;
  try {
    Transaction transaction(db_);
    // A duplicate has the same origin, user, time and state. One that differs only in verify or
    // raw is skipped and the first row stays, delivery time included, so a terminal's log can be
    // read again in full without storing anything twice.
    Statement insert(db_,
                     "INSERT INTO punches (terminal, serial, origin, user_id, time, day, state, verify, raw, source) "
                     "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10) "
                     "ON CONFLICT (origin, user_id, time, state) DO NOTHING");
    std::size_t added = 0;
    each([&](const Punch& punch) {
      ++given;
      // Parameter 3 is the origin: the serial if there is one, so a terminal that changes its
      // address still yields the same punches, otherwise the address. Parameter 6 is the day: the
      // first 10 of a time's 19 characters, or the whole text when it is shorter.
      insert.bind(1, punch.terminal)
          .bind(2, punch.serial)
          .bind(3, punch.serial.empty() ? punch.terminal : punch.serial)
          .bind(4, punch.user_id)
          .bind(5, punch.time)
          .bind(6, std::string_view(punch.time).substr(0, 10))
          .bind(7, std::int64_t{punch.state})
          .bind(8, std::int64_t{punch.verify})
          .bind(9, punch.raw)
          .bind(10, punch.source);
      insert.step();
      // This is 1 for a stored row and 0 for a skipped duplicate: 5 punches of which 2 are already
      // held add up to 3.
      added += static_cast<std::size_t>(sqlite3_changes(db_));
      insert.reset();
    });
    transaction.commit();
    return added;
  } catch (const JournalError& error) {
    // A stream's count is known only as far as it was written.
    const std::string what = total ? std::to_string(*total) + " punches (none of them was stored)"
                                   : "the punches of a read (none of them was stored; the failure came at punch " +
                                         std::to_string(given) + ")";
    throw JournalError("The punch journal " + path_ + " could not store " + what + ": " + error.what());
  }
}

// The highest id held, or 0 for an empty table. Taken before an upload reads its punches, it can
// serve as the bound for mark_delivered(). Pruning may lower it, say from 40 to 0, yet the next
// punch still gets 41.
std::int64_t PunchJournal::last_id() const {
  std::lock_guard lock(mutex_);
  Statement statement(db_, "SELECT coalesce(max(id), 0) FROM punches");
  statement.step();
  return statement.integer(0);
}

std::vector<DayKey> PunchJournal::undelivered_days(std::size_t limit) const {
  std::lock_guard lock(mutex_);
  Statement statement(db_,
                      "SELECT user_id, day FROM punches WHERE delivered_at IS NULL "
                      "GROUP BY day, user_id ORDER BY day, user_id LIMIT ?1");
  statement.bind(1, as_limit(limit));
  std::vector<DayKey> days;
  while (statement.step()) days.push_back({statement.text(0), statement.text(1)});
  return days;
}

// Delivered punches are returned too, since a day record covers the full day. Results follow the
// order of `days`, and a repeated key repeats its punches.
std::vector<HeldPunch> PunchJournal::punches_of_days(const std::vector<DayKey>& days) const {
  std::lock_guard lock(mutex_);
  // One read transaction: every day as it stood at one moment.
  execute(db_, "BEGIN");
  std::vector<HeldPunch> held;
  try {
    Statement statement(db_, "SELECT " ZORVIK_HELD_COLUMNS
                             " FROM punches WHERE day = ?1 AND user_id = ?2 ORDER BY time, id");
    for (const DayKey& day : days) {
      statement.bind(1, day.date).bind(2, day.user_id);
      while (statement.step()) held.push_back(read_held(statement));
      statement.reset();
    }
  } catch (...) {
    // The result is ignored so that a failed rollback cannot replace the exception being rethrown.
    // Without the rollback the transaction could stay open and the next BEGIN would fail.
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
  execute(db_, "COMMIT");
  return held;
}

// Reads like punches_of_days() but builds no list. One DayPunch is refilled for each row, so a
// visitor must copy what it keeps; an exception from it rolls back and reaches the caller.
void PunchJournal::each_punch_of_days(const std::vector<DayKey>& days, const DayPunchVisitor& visit) const {
  std::lock_guard lock(mutex_);
  execute(db_, "BEGIN");
  try {
    Statement statement(db_, "SELECT id, user_id, time FROM punches WHERE day = ?1 AND user_id = ?2 ORDER BY time, id");
    DayPunch punch;
    for (const DayKey& day : days) {
      statement.bind(1, day.date).bind(2, day.user_id);
      while (statement.step()) {
        punch.id = statement.integer(0);
        punch.user_id = statement.text(1);
        punch.time = statement.text(2);
        visit(punch);
      }
      statement.reset();
    }
  } catch (...) {
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
  execute(db_, "COMMIT");
}

// With up_to_id 40, a punch 41 that joined the same day during the upload stays undelivered, so
// undelivered_days() lists that day again. Punches marked earlier keep their first delivery time.
// `when` must follow kTimeFormat, or prune_delivered() compares it wrongly.
void PunchJournal::mark_delivered(const std::vector<DayKey>& days, std::int64_t up_to_id, const std::string& when) {
  std::lock_guard lock(mutex_);
  Transaction transaction(db_);
  Statement update(db_,
                   "UPDATE punches SET delivered_at = ?1 "
                   "WHERE day = ?2 AND user_id = ?3 AND id <= ?4 AND delivered_at IS NULL");
  for (const DayKey& day : days) {
    update.bind(1, when).bind(2, day.date).bind(3, day.user_id).bind(4, up_to_id);
    update.step();
    update.reset();
  }
  transaction.commit();
}

std::size_t PunchJournal::mark_all_undelivered() {
  std::lock_guard lock(mutex_);
  Transaction transaction(db_);
  Statement update(db_, "UPDATE punches SET delivered_at = NULL WHERE delivered_at IS NOT NULL");
  update.step();
  const auto changed = static_cast<std::size_t>(sqlite3_changes(db_));
  transaction.commit();
  return changed;
}

std::size_t PunchJournal::prune_delivered(int keep_days, const QDateTime& now) {
  // A negative keep_days counts as 0; otherwise the cutoff would lie in the future and punches
  // delivered a moment ago would be removed.
  const std::string cutoff = now.addDays(-std::max(keep_days, 0)).toString(kTimeFormat).toStdString();
  std::lock_guard lock(mutex_);
  Transaction transaction(db_);
  // A user's day goes only as a whole, once all its punches were delivered before the cutoff. A
  // late punch makes punches_of_days() read the full day again, and a partly pruned day would then
  // come back incomplete. Undelivered rows never match, because NULL < ?1 is not true.
  Statement prune(db_,
                  "DELETE FROM punches WHERE delivered_at < ?1 AND NOT EXISTS ("
                  "SELECT 1 FROM punches AS other WHERE other.day = punches.day AND other.user_id = punches.user_id "
                  "AND (other.delivered_at IS NULL OR other.delivered_at >= ?1))");
  prune.bind(1, cutoff);
  prune.step();
  // Read before the next DELETE, which would replace this count with its number of cycles.
  const auto removed = static_cast<std::size_t>(sqlite3_changes(db_));
  Statement old_cycles(db_, "DELETE FROM cycles WHERE started_at < ?1");
  old_cycles.bind(1, cutoff);
  old_cycles.step();
  transaction.commit();
  return removed;
}

void PunchJournal::record_cycle(const CycleEntry& entry) {
  std::lock_guard lock(mutex_);
  Statement insert(db_,
                   "INSERT INTO cycles (started_at, ended_at, terminals_listed, terminals_read, punches_new, "
                   "day_records_sent, outcome, reason) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
  insert.bind(1, entry.started_at)
      .bind(2, entry.ended_at)
      .bind(3, std::int64_t{entry.terminals_listed})
      .bind(4, std::int64_t{entry.terminals_read})
      .bind(5, entry.punches_new)
      .bind(6, entry.day_records_sent)
      .bind(7, entry.outcome)
      .bind(8, entry.reason);
  insert.step();
}

// Newest first by id rather than by started_at, because the client's clock can be set back.
std::vector<CycleEntry> PunchJournal::recent_cycles(std::size_t limit) const {
  std::lock_guard lock(mutex_);
  Statement statement(db_,
                      "SELECT started_at, ended_at, terminals_listed, terminals_read, punches_new, day_records_sent, "
                      "outcome, reason FROM cycles ORDER BY id DESC LIMIT ?1");
  statement.bind(1, as_limit(limit));
  std::vector<CycleEntry> cycles;
  while (statement.step()) {
    CycleEntry entry;
    entry.started_at = statement.text(0);
    entry.ended_at = statement.text(1);
    entry.terminals_listed = static_cast<int>(statement.integer(2));
    entry.terminals_read = static_cast<int>(statement.integer(3));
    entry.punches_new = statement.integer(4);
    entry.day_records_sent = statement.integer(5);
    entry.outcome = statement.text(6);
    entry.reason = statement.text(7);
    cycles.push_back(std::move(entry));
  }
  return cycles;
}

// The name is compared with both the address and the serial, so either form that terminals()
// returns can be used. An empty name matches the whole day.
std::vector<HeldPunch> PunchJournal::punches_on(const std::string& date, const std::string& terminal_or_serial) const {
  std::lock_guard lock(mutex_);
  Statement statement(db_, "SELECT " ZORVIK_HELD_COLUMNS
                           " FROM punches WHERE day = ?1 AND (?2 = '' OR terminal = ?2 OR serial = ?2) "
                           "ORDER BY time, id");
  statement.bind(1, date).bind(2, terminal_or_serial);
  return read_all_held(statement);
}

std::vector<HeldPunch> PunchJournal::punches_between(const std::string& from_date, const std::string& to_date) const {
  std::vector<HeldPunch> held;
  each_punch_between(from_date, to_date, [&held](const HeldPunch& punch) { held.push_back(punch); });
  return held;
}

// Both end dates are included and compared as text; a from_date after to_date matches nothing. One
// SELECT sees a single state of the table, so no BEGIN is needed here.
void PunchJournal::each_punch_between(const std::string& from_date, const std::string& to_date,
                                      const HeldPunchVisitor& visit) const {
  std::lock_guard lock(mutex_);
  Statement statement(db_,
                      "SELECT " ZORVIK_HELD_COLUMNS " FROM punches WHERE day >= ?1 AND day <= ?2 ORDER BY time, id");
  statement.bind(1, from_date).bind(2, to_date);
  while (statement.step()) visit(read_held(statement));
}

// Pushed punches carry the same word in place of an address, so the serial, when present, is what
// tells their terminals apart.
std::vector<std::string> PunchJournal::terminals() const {
  std::lock_guard lock(mutex_);
  Statement statement(db_,
                      "SELECT DISTINCT CASE WHEN source = 'push' AND serial <> '' THEN serial ELSE terminal END "
                      "AS name FROM punches ORDER BY name");
  std::vector<std::string> names;
  while (statement.step()) names.push_back(statement.text(0));
  return names;
}

// An aggregate without GROUP BY gives one row even for an empty table, so step() needs no check.
// min(time) is NULL when nothing is undelivered, and coalesce turns that into an empty text.
Totals PunchJournal::totals() const {
  std::lock_guard lock(mutex_);
  Totals totals;
  Statement held(db_, "SELECT count(*) FROM punches");
  held.step();
  totals.held = held.integer(0);
  Statement undelivered(db_, "SELECT count(*), coalesce(min(time), '') FROM punches WHERE delivered_at IS NULL");
  undelivered.step();
  totals.undelivered = undelivered.integer(0);
  totals.oldest_undelivered = undelivered.text(1);
  totals.file_bytes = journal_file_bytes(QString::fromStdString(path_));
  return totals;
}

const std::string& PunchJournal::path() const { return path_; }

}  // namespace journal
