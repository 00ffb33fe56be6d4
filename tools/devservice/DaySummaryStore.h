#pragma once
// The day summaries received by the push route, kept in SQLite, one row per user and day.
#include <QString>

#include <stdexcept>

#include "platform/json/JsonText.h"

class StoreError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class DaySummaryStore {
 public:
  // Opens (creates) the SQLite file; an empty name keeps the rows in memory.
  explicit DaySummaryStore(const QString& file);
  ~DaySummaryStore();
  DaySummaryStore(const DaySummaryStore&) = delete;
  DaySummaryStore& operator=(const DaySummaryStore&) = delete;

  // Checks every element of `summaries` ({user_id, date, first_in, last_out}) and stores them
  // in one transaction, merging with a stored row of the same user and day. Throws StoreError
  // (nothing stored) on a malformed element. Returns the number of elements taken.
  int merge(const jsontext::Json& summaries);

  // All rows sorted by user_id, date; each {user_id, date, first_in, last_out}.
  jsontext::Json all() const;

 private:
  QString connection_;
};

// A stored day and a new summary of the same day as one: the earliest time is first_in, the
// latest time of either is last_out (null when it equals first_in), so no punch time is lost.
jsontext::Json merge_day(const jsontext::Json& stored, const jsontext::Json& incoming);
