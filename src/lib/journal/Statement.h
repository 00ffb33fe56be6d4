#pragma once
// One prepared SQLite statement: values go in only as bound parameters, failures come out as
// SqliteFailure carrying SQLite's result code.
#include <cstdint>
#include <string>
#include <string_view>

#include "lib/journal/JournalTypes.h"

struct sqlite3;
struct sqlite3_stmt;

namespace journal {

class SqliteFailure : public JournalError {
 public:
  SqliteFailure(int code, const std::string& doing, const std::string& message)
      : JournalError(doing + ": " + message), code_(code), message_(message) {}
  int code() const { return code_; }
  // SQLite's own words ("file is not a database"), without what was being done.
  const std::string& message() const { return message_; }

 private:
  int code_;
  std::string message_;
};

// Throws SqliteFailure for `code` when it is not a success, with `doing` and SQLite's message.
void check_sqlite(sqlite3* db, int code, std::string_view doing);

// Runs SQL text that takes no values (schema, pragmas, transaction control).
void execute(sqlite3* db, const char* sql);

class Statement {
 public:
  Statement(sqlite3* db, std::string_view sql);
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  // Parameters count from 1, as in the SQL text's order of `?`.
  Statement& bind(int index, std::string_view text);
  Statement& bind(int index, std::int64_t value);
  // True while a row is there to read; false when the statement has finished.
  bool step();
  // Ready to run again with new values.
  void reset();

  std::string text(int column) const;
  std::int64_t integer(int column) const;
  bool is_null(int column) const;

 private:
  sqlite3* db_;
  sqlite3_stmt* statement_ = nullptr;
};

}  // namespace journal

namespace journal {

// BEGIN IMMEDIATE on construction (the write lock at once, so a write never fails half-way for
// want of it); rolled back on destruction unless committed.
class Transaction {
 public:
  explicit Transaction(sqlite3* db);
  ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  void commit();

 private:
  sqlite3* db_;
  bool open_ = true;
};

}  // namespace journal
