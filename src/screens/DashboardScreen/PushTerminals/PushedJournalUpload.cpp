/*
 * Runs the shared journal upload once, giving it the local clock, the stored record's server
 * address and a sender that posts each body to "push", then logs how many day records were
 * accepted and, after a failure, that the rest waits.
 */
#include "screens/DashboardScreen/PushTerminals/PushedJournalUpload.h"

#include "lib/core/Clock.h"
#include "lib/core/JournalUpload.h"
#include "lib/core/StoredRecord.h"
#include "lib/helpers/Remote.h"

void upload_journal_now(journal::PunchJournal& journal, const jsontext::Json& record,
                        const std::function<void(const std::string&)>& log) {
  JournalUploadOptions options;
  options.now_text = [] { return now_local().toString("yyyy-MM-dd HH:mm:ss").toStdString(); };
  options.log = log;
  options.destination = StoredRecord(record).base_url();
  const JournalUploadResult result = upload_journal(
      journal, record, [](const jsontext::Json& body) { return remote(Params(), "push", body); }, options);
  // An empty run is not logged, so calls that find nothing to send leave no lines behind.
  if (!log || result.outcome == JournalUploadOutcome::nothing_to_send) return;
  log("push: pushed punches: " + std::to_string(result.day_records_accepted) + " day records accepted" +
      (result.failure.empty() ? std::string()
                              : "; the rest waits in the journal for the next upload: " + result.failure));
}
