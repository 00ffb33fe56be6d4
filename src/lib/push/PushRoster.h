#pragma once
// What the receiver knows of each terminal that pushes to it: whether the operator accepted it,
// where and when it was last heard from, what it sent, and the commands waiting for its next
// poll. Every member locks; any thread may call any of them.
#include <QDateTime>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "lib/push/PushSettings.h"

namespace push {

enum class TerminalStanding { waiting, accepted, refused };

// At most this many serials nobody accepted or refused are listed; later ones are answered but
// not remembered, so a stream of made-up serials cannot grow memory.
inline constexpr std::size_t kMaxWaitingTerminals = 32;
// A terminal not heard from for this long is shown as silent, and when it is heard from again
// it is asked for the days it may have missed.
inline constexpr int kSilentAfterMinutes = 5;
// An absence is asked back for at most this many days, today included.
inline constexpr int kMaxQueriedDays = 31;

struct PushTerminal {
  std::string serial;
  TerminalStanding standing = TerminalStanding::waiting;
  std::string address;                // the last address it came from; "" not heard from in this run
  std::string first_contact;          // the client's time text of its first contact in this run
  std::string last_contact;           // of its last contact, in this run or (accepted) as stored
  std::int64_t records_received = 0;  // well-formed punch lines in this run, repeats included
  std::int64_t records_new = 0;       // of those, new to the journal
  std::int64_t malformed_lines = 0;
  std::int64_t refused_uploads = 0;  // uploads answered with a refusal while not accepted
  std::string push_version;
  std::string info;              // what its last poll reported about itself
  std::string attendance_stamp;  // of the last upload stored
  std::string address_change;    // "came from 10.0.0.5, now from 10.0.0.9", "" when none
  std::size_t queries_waiting = 0;
};

struct Contact {
  TerminalStanding standing = TerminalStanding::waiting;
  bool listed = false;  // false: an unknown serial beyond kMaxWaitingTerminals
  bool new_terminal = false;
  // Set when an accepted terminal comes back after more than kSilentAfterMinutes: the client's
  // time text of its contact before.
  std::optional<std::string> back_after;
};

class PushRoster {
 public:
  // The accepted and refused serials and the accepted ones' cursors, as stored.
  void load(const PushSettings& settings);

  // A request from `serial` at `address`, at the client's time `now`.
  Contact contact(const std::string& serial, const std::string& address, const QDateTime& now);
  void set_standing(const std::string& serial, TerminalStanding standing);
  std::optional<TerminalStanding> standing(const std::string& serial) const;
  std::string attendance_stamp(const std::string& serial) const;

  void note_handshake(const std::string& serial, const std::string& push_version);
  void note_info(const std::string& serial, const std::string& info);
  // An upload stored: counts, and the stamp it carried when that is the highest yet. Returns
  // true when the stored stamp changed.
  bool note_upload(const std::string& serial, std::int64_t received, std::int64_t added, std::int64_t malformed,
                   const std::string& stamp);
  void note_refused_upload(const std::string& serial);

  // Queues one query per day from `from_date` to `to_date` ("YYYY-MM-DD", both included; at most
  // the last kMaxQueriedDays of them); a day already waiting is not queued again. Returns the
  // days queued.
  std::vector<std::string> queue_missed_days(const std::string& serial, const QDate& from_date, const QDate& to_date);
  // The next command line for the terminal's poll ("C:<id>:<command>"), or nullopt.
  std::optional<std::string> next_command(const std::string& serial);
  // A result the terminal reported; returns the command it answers, "" when unknown.
  std::string command_result(const std::string& serial, const std::string& id);

  std::vector<PushTerminal> snapshot() const;  // by serial
  // True when the last contact saved for `serial` is at least a minute older than its last one.
  bool contact_worth_saving(const std::string& serial, const QDateTime& now) const;
  void contact_saved(const std::string& serial, const QDateTime& now);

 private:
  struct Entry {
    PushTerminal shown;
    std::deque<std::pair<std::string, std::string>> commands;  // waiting: id, command
    std::map<std::string, std::string> sent;                   // id -> command, awaiting a result
    std::vector<std::string> queried_days;                     // waiting or sent
    QDateTime last_contact_at;
    QDateTime contact_saved_at;
  };

  Entry* find(const std::string& serial);
  const Entry* find(const std::string& serial) const;

  mutable std::mutex mutex_;
  std::map<std::string, Entry> entries_;
  std::uint64_t next_command_id_ = 1;
};

// "YYYY-MM-DD HH:MM:SS" of a client time, and back.
std::string client_time_text(const QDateTime& when);
QDateTime client_time_of(const std::string& text);

}  // namespace push
