/*
 * Wraps SQLite's C calls so that a failing prepare, bind or step throws SqliteFailure. A Statement
 * is prepared once, then bound, stepped until false and reset before the next round. A Transaction
 * brackets such rounds and undoes them unless commit is reached.
 */
#include "lib/journal/Statement.h"

#include <sqlite3.h>

namespace journal {

void check_sqlite(sqlite3* db, int code, std::string_view doing) {
  if (code == SQLITE_OK || code == SQLITE_ROW || code == SQLITE_DONE) return;
  // Without a connection there is no message to ask for, so the text comes from the code alone.
  throw SqliteFailure(code, std::string(doing), db ? sqlite3_errmsg(db) : sqlite3_errstr(code));
}

void execute(sqlite3* db, const char* sql) { check_sqlite(db, sqlite3_exec(db, sql, nullptr, nullptr, nullptr), sql); }

Statement::Statement(sqlite3* db, std::string_view sql) : db_(db) {
  check_sqlite(db_, sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &statement_, nullptr),
               "preparing a journal query");
}

Statement::~Statement() { sqlite3_finalize(statement_); }

// SQLITE_TRANSIENT makes SQLite copy the bytes, so the view may end after this call. Once stepped,
// a statement takes new values only after reset.
Statement& Statement::bind(int index, std::string_view text) {
  // A text beyond SQLite's length limit comes back as SQLITE_TOOBIG, never cut short.
  check_sqlite(db_, sqlite3_bind_text64(statement_, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8),
               "binding a value");
  return *this;
}

Statement& Statement::bind(int index, std::int64_t value) {
  check_sqlite(db_, sqlite3_bind_int64(statement_, index, value), "binding a value");
  return *this;
}

bool Statement::step() {
  const int code = sqlite3_step(statement_);
  if (code == SQLITE_ROW) return true;
  if (code == SQLITE_DONE) return false;
  check_sqlite(db_, code, "journal query");
  return false;
}

// The result of sqlite3_reset is ignored because it repeats the failure that step already threw.
void Statement::reset() {
  sqlite3_reset(statement_);
  sqlite3_clear_bindings(statement_);
}

// The text is fetched before its length, since fetching may convert the value and change the byte
// count. NULL reads as "", so use is_null to tell them apart.
std::string Statement::text(int column) const {
  const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
  if (!bytes) return {};
  return std::string(bytes, static_cast<std::size_t>(sqlite3_column_bytes(statement_, column)));
}

std::int64_t Statement::integer(int column) const { return sqlite3_column_int64(statement_, column); }

bool Statement::is_null(int column) const { return sqlite3_column_type(statement_, column) == SQLITE_NULL; }

}  // namespace journal

namespace journal {

Transaction::Transaction(sqlite3* db) : db_(db) { execute(db_, "BEGIN IMMEDIATE"); }

Transaction::~Transaction() {
  // Calls SQLite directly, not through execute, because a throw from a destructor would end the
  // program.
  if (open_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

void Transaction::commit() {
  execute(db_, "COMMIT");
  // Reached only when COMMIT succeeded; after a failed one the destructor still rolls back.
  open_ = false;
}

}  // namespace journal
