#include "lib/journal/JournalSchema.h"

#include <sqlite3.h>

#include "lib/journal/Statement.h"

namespace journal {
namespace {

std::int64_t pragma_value(sqlite3* db, const char* sql) {
  Statement statement(db, sql);
  return statement.step() ? statement.integer(0) : 0;
}

std::int64_t schema_objects(sqlite3* db) {
  Statement statement(db, "SELECT count(*) FROM sqlite_schema");
  statement.step();
  return statement.integer(0);
}

// Every punch once: `origin` is the terminal's serial, or its address piece when it gave no
// serial. `day` is the first ten characters of the time, the date a day record is made for.
// Ids only grow (AUTOINCREMENT), so an id handed out after a prune never falls below one that
// an upload on its way has seen.
constexpr char kSchema[] = R"(
CREATE TABLE punches (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  terminal TEXT NOT NULL,
  serial TEXT NOT NULL,
  origin TEXT NOT NULL,
  user_id TEXT NOT NULL,
  time TEXT NOT NULL,
  day TEXT NOT NULL,
  state INTEGER NOT NULL,
  verify INTEGER NOT NULL,
  raw TEXT NOT NULL,
  source TEXT NOT NULL,
  journaled_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%d %H:%M:%S', 'now', 'localtime')),
  delivered_at TEXT
);
CREATE UNIQUE INDEX punches_once ON punches (origin, user_id, time, state);
CREATE INDEX punches_by_day ON punches (day, user_id);
CREATE INDEX punches_undelivered ON punches (day, user_id) WHERE delivered_at IS NULL;
CREATE INDEX punches_delivered_at ON punches (delivered_at) WHERE delivered_at IS NOT NULL;
CREATE TABLE cycles (
  id INTEGER PRIMARY KEY,
  started_at TEXT NOT NULL,
  ended_at TEXT NOT NULL,
  terminals_listed INTEGER NOT NULL,
  terminals_read INTEGER NOT NULL,
  punches_new INTEGER NOT NULL,
  day_records_sent INTEGER NOT NULL,
  outcome TEXT NOT NULL,
  reason TEXT NOT NULL
);
CREATE INDEX cycles_by_start ON cycles (started_at);
)";

}  // namespace

std::optional<std::string> why_not_a_journal(sqlite3* db) {
  const std::int64_t application_id = pragma_value(db, "PRAGMA application_id");
  const std::int64_t version = pragma_value(db, "PRAGMA user_version");
  if (application_id == 0 && version == 0 && schema_objects(db) == 0) return std::nullopt;  // empty
  if (application_id != kJournalApplicationId) return "it is a database of another program";
  if (version > kJournalSchemaVersion) {
    return "it was written by a newer version of the client (schema " + std::to_string(version) + ")";
  }
  if (version < 1) return "it holds no journal schema";
  // The quick check reads every page and checks the tree structure and the records, without
  // checking each index against the table: it finds a torn or overwritten file in a fraction of
  // the full check's time (under a second for a million punches).
  Statement check(db, "PRAGMA quick_check(1)");
  std::string verdict = check.step() ? check.text(0) : std::string("no answer");
  if (verdict == "ok") return std::nullopt;
  // "*** in database main ***\nPage 5: ..." becomes one line for the operator's message.
  const std::string header = "*** in database main ***\n";
  if (verdict.rfind(header, 0) == 0) verdict.erase(0, header.size());
  for (char& c : verdict) {
    if (c == '\n') c = ' ';
  }
  return "its integrity check failed: " + verdict;
}

void create_schema_if_missing(sqlite3* db) {
  if (pragma_value(db, "PRAGMA user_version") >= kJournalSchemaVersion) return;
  execute(db, "BEGIN IMMEDIATE");
  try {
    // Asked again under the write lock: another process may have created it meanwhile.
    if (pragma_value(db, "PRAGMA user_version") >= kJournalSchemaVersion) {
      execute(db, "COMMIT");
      return;
    }
    execute(db, kSchema);
    execute(db, ("PRAGMA application_id = " + std::to_string(kJournalApplicationId)).c_str());
    execute(db, ("PRAGMA user_version = " + std::to_string(kJournalSchemaVersion)).c_str());
    execute(db, "COMMIT");
  } catch (...) {
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
}

}  // namespace journal
