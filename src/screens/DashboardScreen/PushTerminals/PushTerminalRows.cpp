/*
 * Turns the terminals known to the push receiver into device rows, adding one row and one reason
 * in the same step, so the two lists keep matching indexes if they matched on entry.
 */
#include "screens/DashboardScreen/PushTerminals/PushTerminalRows.h"

#include "lib/core/Clock.h"
#include "lib/push/TerminalWords.h"
#include "screens/DashboardScreen/PushTerminals/PushReceiverHost.h"

void append_push_terminal_rows(const PushReceiverHost* host, std::vector<DeviceRow>& rows,
                               std::vector<std::string>& reasons) {
  if (!host) return;
  const QDateTime now = now_local();
  for (const push::PushTerminal& terminal : host->terminals()) {
    // The suffix marks the row as a pushing terminal; without a known address it stands alone as
    // "(push)".
    const std::string address = terminal.address.empty() ? "(push)" : terminal.address + " (push)";
    std::string status = "Push: " + push::standing_text(terminal, now);
    status += ", " + std::to_string(terminal.records_received) + " records received";
    if (!terminal.last_contact.empty()) status += ", last contact " + terminal.last_contact;
    rows.push_back({address, terminal.serial, "", status});
    reasons.push_back(push::standing_reason(terminal, now));
  }
}
