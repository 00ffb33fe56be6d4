#pragma once
// What the punch journal holds and reports: punches as terminals gave them, the days they make up,
// and the history of push cycles.
#include <cstdint>
#include <stdexcept>
#include <string>

namespace journal {

struct Punch {           // one punch as a terminal gave it
  std::string terminal;  // the address piece as listed ("127.0.0.2", "10.1.1.5:4371", a host name);
                         // for a pushed punch "push"
  std::string serial;    // the terminal's serial ("" when it gave none)
  std::string user_id;
  std::string time;             // "YYYY-MM-DD HH:MM:SS", terminal's clock; garbage dates kept as given
  int state = 0;                // punch state as given
  int verify = 0;               // verify type as given
  std::string raw;              // the raw fields as text (hex of the record bytes; the pushed line)
  std::string source = "pull";  // "pull" or "push"
};

struct HeldPunch {
  std::int64_t id = 0;
  Punch punch;
  bool delivered = false;
  std::string delivered_at;  // the client's time text given to mark_delivered, "" while undelivered
};

struct DayPunch {  // what a day record is made of: one punch's user and time
  std::int64_t id = 0;
  std::string user_id;
  std::string time;
};

struct DayKey {
  std::string user_id;
  std::string date;  // "YYYY-MM-DD": the first 10 characters of the punch time
};

struct CycleEntry {                  // one push cycle, for the history
  std::string started_at, ended_at;  // "YYYY-MM-DD HH:MM:SS", the client's clock
  int terminals_listed = 0, terminals_read = 0;
  std::int64_t punches_new = 0;       // punches journaled in this cycle
  std::int64_t day_records_sent = 0;  // day records the service accepted in this cycle
  std::string outcome;                // the push page's status text of the cycle
  std::string reason;                 // failure or not-read reasons in words, "" when none
};

struct Totals {
  std::int64_t held = 0, undelivered = 0;
  std::string oldest_undelivered;  // the earliest punch time not yet delivered, "" when none
  std::int64_t file_bytes = 0;     // the journal's files on disk, write-ahead log included
};

// The journal could not do what was asked; the text says what and where, in words.
class JournalError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace journal
