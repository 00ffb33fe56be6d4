#pragma once
// The upload of what the punch journal holds undelivered, as one step of the push cycle that can
// also run alone (punches the terminals pushed to the client). Day records are built from whole
// days: every journaled punch of that user and date, delivered or not, gives the day's first in
// and last out. They go in batches of at most `max_day_records`; each batch the service accepts
// marks its own punches delivered (those journaled while it was on its way stay undelivered); the
// first batch not accepted ends the upload, and it and the batches after it stay undelivered for
// the next one.
//
// Run it in the push cycle's turn (ClientTurns::push_cycle(), lib/core/ClientTurns.h), never
// beside a cycle: two uploads at once would send the same days twice and mark them in either order.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "lib/core/RemoteResult.h"
#include "platform/json/JsonText.h"

namespace journal {
class PunchJournal;
}

// Day records in one request: a few MB of body.
inline constexpr std::size_t kMaxDayRecordsPerUpload = 5000;

// Sends one upload body ({"att", "ins", "reset"}, the form the push route has always taken) to
// the service's push route and returns its reply.
using UploadRoute = std::function<RemoteResult(const jsontext::Json& body)>;

struct JournalUploadOptions {
  // A reset cycle: every punch the journal holds goes again, delivered before or not, and the
  // first batch carries "reset": "yes", every other one "no".
  bool reset = false;
  std::size_t max_day_records = kMaxDayRecordsPerUpload;
  // The client's time text ("YYYY-MM-DD HH:MM:SS") written as the time of delivery; empty: the
  // client's clock.
  std::function<std::string()> now_text;
  // One line per batch and one for the end (never a body or a secret); empty: no log.
  std::function<void(const std::string&)> log;
  // What the upload is doing, for the push page's detail line ("Uploading 5,000 day records to
  // <destination> (batch 2)"); empty: nothing shown.
  std::function<void(const std::string&)> progress;
  std::string destination;  // the service's base URL, for those texts
};

enum class JournalUploadOutcome {
  nothing_to_send,  // the journal holds no undelivered punch
  accepted,         // every batch was accepted
  refused,          // the service answered a batch but did not take it
  lost,             // a batch did not reach the service, or its reply was not the service's
  journal_failed,   // the journal could not be read or marked: nothing more was sent
};

struct JournalUploadResult {
  JournalUploadOutcome outcome = JournalUploadOutcome::nothing_to_send;
  std::size_t batches_sent = 0;
  std::size_t batches_accepted = 0;
  std::int64_t day_records_sent = 0;      // in the batches sent, accepted or not
  std::int64_t day_records_accepted = 0;  // in the batches the service accepted
  std::size_t body_bytes = 0;             // of every body sent, as compact JSON
  std::size_t largest_body_bytes = 0;
  bool reset_accepted = false;  // the batch carrying "reset": "yes" was accepted
  // The reply to the last batch sent (its title is what the push page shows); empty when none.
  RemoteResult last_reply;
  // Why the upload stopped, in the operator's words; "" when accepted or nothing to send.
  std::string failure;
};

// True when the service took a batch: a 2xx status and a reply of type "success" or "noUpdate"
// (the service holds those days already). Any other status, whatever its body says, any other
// reply and any failure in transit hold the batch.
bool upload_accepted(const RemoteResult& reply);

// Uploads every undelivered day of `journal` through `upload`, with `ins` of `user_data` (the
// snapshot the cycle works on). `user_data` without `ins` ends as journal_failed with nothing sent.
JournalUploadResult upload_journal(journal::PunchJournal& journal, const jsontext::Json& user_data,
                                   const UploadRoute& upload, const JournalUploadOptions& options = {});
