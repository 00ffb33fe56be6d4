#include "screens/DashboardScreen/PushTerminals/PushedJournalUpload.h"

#include <cstdint>
#include <vector>

#include "lib/core/Clock.h"
#include "lib/helpers/Remote.h"
#include "lib/journal/PunchJournal.h"
#include "screens/DashboardScreen/PushData/Threds/PunchSummary.h"

namespace {

// Day records in one request.
constexpr std::size_t kMaxDaysPerUpload = 5000;

}  // namespace

void upload_journal_now(journal::PunchJournal& journal, const jsontext::Json& record,
                        const std::function<void(const std::string&)>& log) {
  try {
    // Punches journaled after this point stay undelivered, even when their day goes up now.
    const std::int64_t up_to = journal.last_id();
    const std::vector<journal::DayKey> days = journal.undelivered_days(kMaxDaysPerUpload);
    if (days.empty()) return;
    PunchBatch batch;
    for (const journal::HeldPunch& held : journal.punches_of_days(days))
      if (const auto time = parse_timestamp(held.punch.time)) batch.add(held.punch.user_id, punch_time(*time));
    batch.finish();
    const DaySummaries summaries = calculate_first_in_out_times({batch});
    const PushPayload payload{day_summaries_text(summaries), jsontext::pretty(record.at("ins")), "no"};
    const RemoteResult reply = remote(Params(), "push", payload.to_json());
    const bool accepted = reply.success && (reply.reply_type == "success" || reply.reply_type == "noUpdate");
    if (accepted) journal.mark_delivered(days, up_to, now_local().toString("yyyy-MM-dd HH:mm:ss").toStdString());
    if (log)
      log("push: " + std::to_string(summaries.days.size()) + " day records of pushed punches " +
          (accepted ? "accepted by the service"
                    : "not accepted, they wait in the journal: " + (reply.cause.empty() ? reply.title : reply.cause)));
  } catch (const std::exception& error) {
    if (log) log(std::string("push: pushed punches wait in the journal: ") + error.what());
  }
}
