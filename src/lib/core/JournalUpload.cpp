/*
 * Sends the journal's undelivered punches to the service as day records, in batches of whole days.
 * upload_journal asks the journal for undelivered days, build_batch rereads every punch of those
 * days and summarises them into one body, and the upload route sends it. Days are marked delivered
 * only after upload_accepted approves the reply, and the first batch not accepted ends the upload.
 * The set of days already sent is what keeps the loop from taking a day twice and lets it come to
 * an end.
 */
#include "lib/core/JournalUpload.h"

#include <algorithm>
#include <cstdint>
#include <unordered_set>
#include <vector>

#include "lib/core/Clock.h"
#include "lib/core/StoredRecord.h"
#include "lib/core/TimeText.h"
#include "lib/journal/PunchJournal.h"
#include "platform/zk/ZkReasons.h"
#include "screens/DashboardScreen/PushData/Threds/PunchSummary.h"

using jsontext::Json;

namespace {

void tell(const std::function<void(const std::string&)>& to, const std::string& text) {
  if (to) to(text);
}

std::string thousands(std::int64_t n) { return zk::reason::with_thousands(static_cast<std::size_t>(n)); }

// A day, as one number per distinct (user, date) of this upload, so that a day sent already in
// this upload is known without holding its texts.
std::uint64_t day_hash(const journal::DayKey& day) {
  const std::uint64_t user = std::hash<std::string>{}(day.user_id);
  const std::uint64_t date = std::hash<std::string>{}(day.date);
  // The shifts and the added constant make the mix depend on order, so swapping the two texts
  // generally gives another number, which a plain XOR would not.
  return user ^ (date + 0x9e3779b97f4a7c15ULL + (user << 6) + (user >> 2));
}

struct Batch {
  std::vector<journal::DayKey> days;
  std::int64_t up_to_id = 0;  // the highest id of the punches the body was built from
  std::size_t unreadable_times = 0;
  Json body;
  std::int64_t day_records = 0;
};

// The body of one batch: the day records of every punch of these days, first in and last out of
// the whole day, in the form the push route has always taken.
Batch build_batch(const journal::PunchJournal& journal, std::vector<journal::DayKey> days, const std::string& ins,
                  bool reset) {
  Batch batch;
  batch.days = std::move(days);
  PunchBatch punches;
  journal.each_punch_of_days(batch.days, [&](const journal::DayPunch& held) {
    // Raised before the time is parsed, so a punch with an unreadable time counts towards up_to_id
    // although it adds nothing to the body.
    batch.up_to_id = std::max(batch.up_to_id, held.id);
    const std::optional<PunchTime> time = read_punch_time(held.time);
    if (!time) {
      ++batch.unreadable_times;
      return;
    }
    punches.add(held.user_id, *time);
  });
  punches.finish();
  std::vector<PunchBatch> all;
  all.push_back(std::move(punches));
  const DaySummaries summaries = calculate_first_in_out_times(all);
  batch.day_records = static_cast<std::int64_t>(summaries.days.size());
  batch.body = PushPayload{day_summaries_text(summaries), ins, reset ? "yes" : "no"}.to_json();
  return batch;
}

std::string failure_of(const RemoteResult& reply) {
  // Takes the most specific text there is: the reported cause, then the service's own title, then
  // a general phrase.
  if (!reply.cause.empty()) return reply.cause;
  if (reply.reached_service) return "the service answered \"" + reply.title + "\"";
  return "the upload failed";
}

}  // namespace

bool upload_accepted(const RemoteResult& reply) {
  const bool status_2xx = reply.http_status >= 200 && reply.http_status <= 299;
  // A 2xx status alone is not enough, as the reply must also come from the service and carry one
  // of these two types. "noUpdate" counts as accepted, so its days are marked delivered too.
  return status_2xx && reply.reached_service && (reply.reply_type == "success" || reply.reply_type == "noUpdate");
}

JournalUploadResult upload_journal(journal::PunchJournal& journal, const Json& user_data, const UploadRoute& upload,
                                   const JournalUploadOptions& options) {
  JournalUploadResult result;
  // At least one day per batch, because a size of 0 would satisfy the asking loop below before it
  // had any day to send.
  const std::size_t per_batch = std::max<std::size_t>(options.max_day_records, 1);
  const auto now_text = [&] {
    return options.now_text ? options.now_text() : watermark_text(now_local()).toStdString();
  };
  std::string ins;
  try {
    // Read before the journal is touched, so that a record without "ins" ends the upload with no
    // punch marked undelivered by a reset.
    ins = jsontext::pretty(StoredRecord(user_data).required({"ins"}));
  } catch (const std::exception& error) {
    result.outcome = JournalUploadOutcome::journal_failed;
    result.failure = std::string("the stored record holds no institution to send with the punches (") + error.what() +
                     ")";
    tell(options.log, "Upload not made: " + result.failure);
    return result;
  }

  // Days sent in this upload: a day that a read still running adds punches to comes back
  // undelivered, and goes with the next upload rather than twice in this one.
  std::unordered_set<std::uint64_t> sent;
  try {
    if (options.reset) {
      // Comes before the first query, so that the days delivered earlier are among those
      // undelivered_days returns.
      const std::size_t again = journal.mark_all_undelivered();
      if (again > 0)
        tell(options.log, "Reset: " + thousands(static_cast<std::int64_t>(again)) + " delivered punches go again");
    }
    while (true) {
      std::vector<journal::DayKey> days;
      // Asks for more as long as days already sent use up the answer. With per_batch 100, if 100
      // days come back and 30 were sent already, 70 remain and it asks for 200. It stops once 100
      // unsent days are found, or when the journal returns fewer than asked for.
      for (std::size_t ask = per_batch;; ask += per_batch) {
        days = journal.undelivered_days(ask);
        const std::size_t found = days.size();
        std::erase_if(days, [&](const journal::DayKey& day) { return sent.count(day_hash(day)) != 0; });
        if (days.size() >= per_batch || found < ask) break;
      }
      if (days.empty()) break;
      // The wider question can leave more than a batch, such as 170 unsent days out of 200; the
      // surplus waits for the next round.
      if (days.size() > per_batch) days.resize(per_batch);

      // Only the first batch carries the reset flag; batches_sent is raised further down, so it is
      // still 0 here.
      const bool with_reset = options.reset && result.batches_sent == 0;
      Batch batch = build_batch(journal, std::move(days), ins, with_reset);
      // Every day asked for is noted, even one whose punches gave no day record, so that it cannot
      // be picked again and keep the loop running.
      for (const auto& day : batch.days) sent.insert(day_hash(day));
      if (batch.unreadable_times > 0) {
        tell(options.log, thousands(static_cast<std::int64_t>(batch.unreadable_times)) +
                              " journaled punches have a time that is not a date and time; they stay in the journal");
      }
      const std::size_t bytes = jsontext::compact(batch.body).size();
      ++result.batches_sent;
      result.day_records_sent += batch.day_records;
      result.body_bytes += bytes;
      result.largest_body_bytes = std::max(result.largest_body_bytes, bytes);
      tell(options.progress,
           "Uploading " + thousands(batch.day_records) + " day records to " + options.destination +
               (result.batches_sent > 1 ? " (batch " + std::to_string(result.batches_sent) + ")" : std::string()));

      result.last_reply = upload(batch.body);
      batch.body = Json();
      if (!upload_accepted(result.last_reply)) {
        result.outcome = result.last_reply.reached_service ? JournalUploadOutcome::refused : JournalUploadOutcome::lost;
        // Returning here leaves this batch's days undelivered, while batches accepted earlier stay
        // marked and counted.
        result.failure = failure_of(result.last_reply);
        tell(options.log, "Batch " + std::to_string(result.batches_sent) + " of " + thousands(batch.day_records) +
                              " day records not accepted: " + result.failure + "; it and the days after it are held");
        return result;
      }
      // up_to_id is the highest punch id that build_batch saw; punches added to these days since
      // then were not in the body.
      journal.mark_delivered(batch.days, batch.up_to_id, now_text());
      ++result.batches_accepted;
      result.day_records_accepted += batch.day_records;
      if (with_reset) result.reset_accepted = true;
      tell(options.log, "Batch " + std::to_string(result.batches_sent) + " accepted: " + thousands(batch.day_records) +
                            " day records (" + std::to_string(bytes) + " bytes)");
    }
  } catch (const journal::JournalError& error) {
    // The counts in result still describe the batches handled before the journal failed.
    result.outcome = JournalUploadOutcome::journal_failed;
    result.failure = std::string("the punch journal failed: ") + error.what();
    tell(options.log, "Upload stopped: " + result.failure);
    return result;
  }
  // Reached only when no undelivered day is left to send, so every batch sent was also accepted.
  result.outcome = result.batches_sent == 0 ? JournalUploadOutcome::nothing_to_send : JournalUploadOutcome::accepted;
  return result;
}
