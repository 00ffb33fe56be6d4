/*
 * Turns the result of a push cycle into one sentence for the operator. cycle_reason picks the
 * sentence by outcome and, unless every listed terminal was read, has not_read build the list of
 * those missing. That list joins two sources, the terminal states and the unread entries, and
 * makes up the difference to the listed count with a bare number.
 */
#include "lib/core/CycleReason.h"

#include <set>

namespace {

// "127.0.0.3 (no reply to ping), 127.0.0.4 (port 4370 closed)" of the listed terminals not read.
std::string not_read(const PushCycleResult& result) {
  std::string list;
  std::set<std::string> named;
  const auto add = [&](const std::string& address, const std::string& reason) {
    // The first mention of an address wins: a terminal found in both sources is named once, with
    // the reason from result.terminals.
    if (!named.insert(address).second) return;
    if (!list.empty()) list += ", ";
    list += address;
    if (!reason.empty()) list += " (" + reason + ")";
  };
  for (const TerminalState& terminal : result.terminals) {
    if (!terminal.read) add(terminal.address, terminal.reason);
  }
  for (const UnreadTerminal& unread : result.unread) add(unread.address, unread.reason);
  // Terminals that did not answer the sweep are known only by their count.
  const int missing = result.terminals_listed - result.terminals_read;
  // With 10 listed, 6 read and 3 named, 1 is left and ", 1 more" is added; with none named, the
  // text is "4 of 10 terminals".
  const int unnamed = missing - static_cast<int>(named.size());
  if (unnamed > 0) {
    list += list.empty() ? std::to_string(unnamed) + " of " + std::to_string(result.terminals_listed) + " terminals"
                         : ", " + std::to_string(unnamed) + " more";
  }
  return list;
}

}  // namespace

std::string cycle_reason(const PushCycleResult& result) {
  // An empty list must not count as all read, though 0 >= 0 holds.
  const bool all_read = result.terminals_listed > 0 && result.terminals_read >= result.terminals_listed;
  const std::string missing = all_read ? std::string() : not_read(result);
  switch (result.outcome) {
    case PushOutcome::Uploaded:
    case PushOutcome::NothingNew: {
      const std::string sent = result.outcome == PushOutcome::Uploaded
                                   ? "the service accepted " + std::to_string(result.day_records) + " day records"
                                   : "nothing new to send";
      if (all_read) return "Every terminal read; " + sent;
      return "Not read: " + missing + "; " + sent + " of the others";
    }
    case PushOutcome::NoDevice:
      return result.terminals_listed == 0 ? "No terminal is listed: add the addresses on the IPS tab"
                                          : "No terminal could be read: " + missing;
    case PushOutcome::WorkerFailed: return "The punches could not be gathered; nothing was sent";
    case PushOutcome::UploadRefused:
      if (result.accepted_at) return "The service took the upload and answered \"" + result.status + "\"";
      return "The service did not take the upload (\"" + result.status +
             "\"); nothing is lost, the punches go again with the next push";
    case PushOutcome::UploadLost:
      return "The upload did not reach the service; nothing is lost, the punches go with the next push";
    case PushOutcome::Stopped: return "The push stopped: " + result.status;
  }
  return {};
}
