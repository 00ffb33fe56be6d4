#pragma once
// The punch journal: every punch read from a terminal or pushed by one, held in a local SQLite
// file until the service has accepted the upload that carried it, then kept `keep_days` days
// (the stored record's `config.keep_days`, read by StoredRecord).
//
// Every member is safe to call from any thread: one connection, used under one lock.
// Tests point $XDG_DATA_HOME (or the path given to open) at a temporary folder.
#include <QDateTime>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "lib/journal/JournalTypes.h"

struct sqlite3;

namespace journal {

class PunchJournal {
 public:
  // Opens or creates the journal file (0600; a folder it creates 0700). A file that is damaged or
  // not a journal is moved aside ("<path>.damaged-<yyyyMMdd-HHmmss>") and a fresh one started;
  // `notice` (when given) then holds a sentence for the operator. Throws JournalError only when
  // no journal can be had at all. It reads the whole file once to check it (under a second for a
  // million punches), so a large journal is best opened off the GUI thread.
  static std::unique_ptr<PunchJournal> open(const std::string& path, std::string* notice = nullptr);
  // "<AppLocalDataLocation>/punches.sqlite" of the settings location (organisation "Company",
  // application "Veltrane"; Linux: under $XDG_DATA_HOME, Windows: local application data).
  static std::string default_path();

  ~PunchJournal();
  PunchJournal(const PunchJournal&) = delete;
  PunchJournal& operator=(const PunchJournal&) = delete;

  // One transaction. A punch already held (same serial, or terminal when the serial is "", same
  // user_id, time and state) is not stored again. Returns how many were new. Throws JournalError
  // when the write failed; then nothing of the call is stored.
  std::size_t add(const std::vector<Punch>& punches);
  // The same, one transaction over the punches `each` hands to the sink it is given, one at a
  // time: a terminal's whole log is written without being held as rows.
  using PunchSink = std::function<void(const Punch&)>;
  std::size_t add_each(const std::function<void(const PunchSink&)>& each);

  std::int64_t last_id() const;  // highest id held (0: none)
  // Days holding at least one undelivered punch, oldest first, at most `limit`.
  std::vector<DayKey> undelivered_days(std::size_t limit) const;
  // Every punch of these days, delivered or not (a day goes up whole), by day then time.
  std::vector<HeldPunch> punches_of_days(const std::vector<DayKey>& days) const;
  // The same punches, handed to `visit` one at a time with only what a day record is made of, so
  // that a batch of days is never held as rows. One read transaction; `visit` must not call back
  // into the journal.
  using DayPunchVisitor = std::function<void(const DayPunch&)>;
  void each_punch_of_days(const std::vector<DayKey>& days, const DayPunchVisitor& visit) const;
  // Marks delivered the punches of these days with id <= up_to_id (punches journaled while the
  // upload was on its way stay undelivered). `when`: the client's time text. One transaction.
  void mark_delivered(const std::vector<DayKey>& days, std::int64_t up_to_id, const std::string& when);
  // Removes punches delivered more than `keep_days` days before `now` (a negative count counts as
  // 0); returns how many. A day goes only whole: while one punch of a user's day is undelivered or
  // delivered later than that, the day's punches stay. Cycle entries older than that go too.
  std::size_t prune_delivered(int keep_days, const QDateTime& now);
  // Added for the operator's reset (every punch held goes again): marks every delivered punch
  // undelivered; returns how many. One transaction.
  std::size_t mark_all_undelivered();

  void record_cycle(const CycleEntry& entry);
  std::vector<CycleEntry> recent_cycles(std::size_t limit) const;  // newest first
  // Punches of one date; terminal_or_serial "" = every terminal. Ordered by time.
  std::vector<HeldPunch> punches_on(const std::string& date, const std::string& terminal_or_serial) const;
  // Punches of the dates from_date to to_date, both included. Ordered by time.
  std::vector<HeldPunch> punches_between(const std::string& from_date, const std::string& to_date) const;
  // The same punches handed to `visit` one at a time (a year of a large site is millions of rows).
  // The journal is held for the whole walk; `visit` must not call back into it.
  using HeldPunchVisitor = std::function<void(const HeldPunch&)>;
  void each_punch_between(const std::string& from_date, const std::string& to_date,
                          const HeldPunchVisitor& visit) const;
  // Distinct terminal names held: the address piece of a pulled punch, the serial of a pushed one.
  std::vector<std::string> terminals() const;
  Totals totals() const;
  const std::string& path() const;

 private:
  std::size_t add_punches(const std::function<void(const PunchSink&)>& each, std::optional<std::size_t> total);
  PunchJournal(sqlite3* db, std::string path);

  sqlite3* db_;
  const std::string path_;
  mutable std::mutex mutex_;
};

}  // namespace journal
