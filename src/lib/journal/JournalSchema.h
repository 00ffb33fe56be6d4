#pragma once
// The journal's tables and what marks a file as a journal of this client: SQLite's application id
// and a schema version (user_version).
#include <optional>
#include <string>

struct sqlite3;

namespace journal {

inline constexpr int kJournalApplicationId = 0x5A6A726E;
inline constexpr int kJournalSchemaVersion = 1;

// Why the open database cannot serve as the journal, in words (another program's database, a
// journal of a newer client, a failed quick integrity check); nothing when it can, an empty database
// included. SQLite failures (not a database, malformed) are thrown as SqliteFailure.
std::optional<std::string> why_not_a_journal(sqlite3* db);

// Creates the tables and indexes of an empty database, in one transaction.
void create_schema_if_missing(sqlite3* db);

}  // namespace journal
