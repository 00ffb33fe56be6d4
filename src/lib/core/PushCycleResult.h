#pragma once
// How one push cycle ended, as a value the dashboard keeps and shows.
#include <QDateTime>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

// A terminal of the list that a cycle could not read, and why.
struct UnreadTerminal {
  std::string address;
  std::string reason;  // the operator's words
  bool operator==(const UnreadTerminal&) const = default;
};

enum class PushOutcome {
  NoDevice,       // no terminal answered, or none that answered could be read
  WorkerFailed,   // reading or building the upload failed
  NothingNew,     // every punch read was already with the service
  Uploaded,       // the service took the upload ("success")
  UploadRefused,  // the service answered otherwise ("noUpdate", "error", "view")
  UploadLost,     // the upload did not reach the service
  Stopped,        // an error ended the cycle early (no usable ICMP, an unreadable record)
};

// What one cycle learnt of one terminal it reached, for the push page's line of that terminal.
struct TerminalState {
  std::string address;
  bool read = false;        // answered every query the cycle needed
  std::size_t records = 0;  // records the terminal reports holding; 0 when unknown
  bool records_known = false;
  // The terminal's clock less the client's, in seconds, when its clock was asked for.
  std::optional<long long> clock_offset_s;
  std::string reason;         // why it was not read; "" when read
  bool echo_answered = true;  // false: its host gave no reply to the sweep's ping (read or not)
};

// How one cycle ended, for whatever shows the client's health (the push page, a tray icon).
struct PushCycleResult {
  PushOutcome outcome = PushOutcome::NoDevice;
  int terminals_listed = 0;  // non-empty pieces of the address list
  int terminals_read = 0;    // terminals that connected and gave their whole log
  QDateTime finished;        // the end of the cycle, as "Last Push" shows it
  // `finished`, when the service was known to hold every punch read and the terminals' marks
  // moved (NothingNew, Uploaded, UploadRefused); empty otherwise.
  std::optional<QDateTime> accepted_at;
  std::size_t day_records = 0;  // day summaries in the upload body; 0 when nothing was sent
  std::string status;           // the text pushLoader shows
  // Terminals that answered the sweep but were left out, with the reason, in list order.
  std::vector<UnreadTerminal> unread;
  // Every terminal that answered the sweep, in list order (an address twice: twice).
  std::vector<TerminalState> terminals;
};
