/*
 * Puts a terminal's state into words for the operator. push_page_line joins the standing with its
 * reason in brackets; both ask is_silent, so they must get the same `now` to agree with each
 * other.
 */
#include "lib/push/TerminalWords.h"

namespace push {

bool is_silent(const PushTerminal& terminal, const QDateTime& now) {
  if (terminal.standing != TerminalStanding::accepted) return false;
  const QDateTime last = client_time_of(terminal.last_contact);
  // A last contact that can't be read as a time counts as silent. Exactly kSilentAfterMinutes is
  // not yet silent, and a contact later than `now` gives negative seconds, so it isn't either.
  return !last.isValid() || last.secsTo(now) > kSilentAfterMinutes * 60;
}

std::string standing_text(const PushTerminal& terminal, const QDateTime& now) {
  switch (terminal.standing) {
    case TerminalStanding::waiting: return "waiting to be accepted";
    case TerminalStanding::refused: return "refused";
    // Accepted leaves the switch because its wording still depends on the time of the last
    // contact.
    case TerminalStanding::accepted: break;
  }
  if (is_silent(terminal, now)) return "silent for more than " + std::to_string(kSilentAfterMinutes) + " minutes";
  return "accepted";
}

std::string standing_reason(const PushTerminal& terminal, const QDateTime& now) {
  std::string reason;
  // Puts "; " before every part but the first, so the parts below can each be present or absent.
  const auto add = [&reason](const std::string& part) {
    if (!reason.empty()) reason += "; ";
    reason += part;
  };
  switch (terminal.standing) {
    case TerminalStanding::waiting:
      add("its punches stay on the terminal until it is accepted under Settings, Push terminals");
      break;
    case TerminalStanding::refused: add("refused by the operator: its uploads are turned away"); break;
    case TerminalStanding::accepted:
      // An accepted terminal in contact adds nothing here, so its reason stays empty unless one of
      // the notes below applies.
      if (is_silent(terminal, now))
        add(terminal.last_contact.empty()
                ? "no contact yet: check the server address and port set on the terminal"
                : "no contact since " + terminal.last_contact + ": the terminal may be off, or its network down");
      break;
  }
  // These notes are added whatever the standing, so a refused terminal can show them as well.
  if (terminal.malformed_lines > 0) add(std::to_string(terminal.malformed_lines) + " malformed lines skipped");
  if (!terminal.address_change.empty()) add(terminal.address_change);
  if (terminal.queries_waiting > 0) add("asked again for " + std::to_string(terminal.queries_waiting) + " days");
  return reason;
}

std::string push_page_line(const PushTerminal& terminal, const QDateTime& now) {
  std::string line = "Push terminal " + terminal.serial;
  if (!terminal.address.empty()) line += " at " + terminal.address;
  line += ": " + standing_text(terminal, now) + ", " + std::to_string(terminal.records_received) + " records received";
  if (!terminal.last_contact.empty()) line += ", last contact " + terminal.last_contact;
  const std::string reason = standing_reason(terminal, now);
  // A waiting terminal T1 without address or contact reads "Push terminal T1: waiting to be
  // accepted, 0 records received (its punches stay ...)".
  if (!reason.empty()) line += " (" + reason + ")";
  return line;
}

}  // namespace push
