#pragma once
// How a pushing terminal is shown to the operator, in words.
#include <QDateTime>

#include <string>

#include "lib/push/PushRoster.h"

namespace push {

// "waiting to be accepted", "accepted", "refused", "silent for more than 5 minutes".
std::string standing_text(const PushTerminal& terminal, const QDateTime& now);
// Why, when there is something to say ("" otherwise): what the operator can do about a waiting
// terminal, since when a silent one is silent, malformed lines, a changed address.
std::string standing_reason(const PushTerminal& terminal, const QDateTime& now);
// True for an accepted terminal whose last contact is older than kSilentAfterMinutes (or that
// has never made contact).
bool is_silent(const PushTerminal& terminal, const QDateTime& now);
// One line for the push page: "Push terminal TEST0000001 at 127.0.0.1: accepted, 12 records
// received, last contact 2026-03-02 07:00:00".
std::string push_page_line(const PushTerminal& terminal, const QDateTime& now);

}  // namespace push
