/*
 * Checks the snapshot, harvests the terminals in parallel, then merges the results on the calling
 * thread and builds the upload body from them. The payload is set last, so an early return leaves
 * it unset, while marks, unread and terminals may already be filled. PushData runs the same steps
 * on its own thread and moves the outcome into its public fields.
 */
#include "screens/DashboardScreen/PushData/Threds/PushDataThred.h"

#include "lib/core/StoredRecord.h"
#include "screens/DashboardScreen/PushData/Threds/LogSelection.h"
#include "screens/DashboardScreen/PushData/Threds/ParallelRuns.h"
#include "screens/DashboardScreen/PushData/Threds/TerminalHarvest.h"

using jsontext::Json;

namespace {

// A member of the snapshot's `config` as text; throws when it is missing or not a text.
std::string config_text(const Json& user_data, const char* name) {
  return StoredRecord(user_data).required_text({"config", name});
}

// The snapshot's reset and, when it applies, its watermark; nullopt when the watermark has to be
// read and does not have the stored pattern's form.
std::optional<CommonWatermark> common_watermark(const Json& user_data, const std::string& reset) {
  // A reset leaves `last_date` unread, so a missing or malformed one does not fail such a run.
  if (reset == "yes") return CommonWatermark{true, {}};
  const std::optional<zk::Timestamp> last_date = parse_timestamp(config_text(user_data, "last_date"));
  if (!last_date) return std::nullopt;
  return CommonWatermark{false, punch_time(*last_date)};
}

}  // namespace

Collection collect_attendance(const std::vector<std::string>& pinged, const Json& user_data, const ZkLib& zkLib,
                              std::size_t parallel, const ReadProgress& on_progress) {
  Collection collection;
  std::string ins;
  std::string reset;
  std::optional<CommonWatermark> common;
  try {
    ins = jsontext::pretty(StoredRecord(user_data).required({"ins"}));
    reset = config_text(user_data, "reset");
    if (pinged.empty()) return collection;
    // A malformed watermark fails the run before any terminal is visited.
    common = common_watermark(user_data, reset);
  } catch (const std::exception&) {
    // A missing member ends the run like a malformed watermark does: no payload, and no terminal
    // listed as unread.
    return collection;
  }
  if (!common) return collection;
  const StoredMarks marks = StoredRecord(user_data).marks();

  // Sized beforehand so that each job writes only its own element: nothing moves while the threads
  // run, and the results need no lock.
  std::vector<TerminalHarvest> harvests(pinged.size());
  run_in_parallel(pinged.size(), parallel, [&](std::size_t i) {
    const auto mark = marks.find(pinged[i]);
    harvests[i] = harvest_terminal(zkLib, pinged[i], mark == marks.end() ? nullptr : &mark->second, *common,
                                   on_progress);
  });

  std::vector<PunchBatch> batches;
  bool failed_while_reading = false;
  // Goes by list order, not by the order in which reads finished, which keeps the numbering of
  // users the same from run to run.
  for (std::size_t i = 0; i < pinged.size(); ++i) {
    TerminalHarvest& harvest = harvests[i];
    collection.terminals.push_back(terminal_state(pinged[i], harvest));
    if (!harvest.read) {
      collection.unread.push_back(UnreadTerminal{pinged[i], harvest.reason});
      // Tells a failure after connecting from a terminal that was not reached. When none could be
      // reached, the body is still built, with "[]" as its summaries.
      failed_while_reading = failed_while_reading || harvest.connected;
      continue;
    }
    ++collection.terminals_read;
    // A terminal whose count and serial match its mark is read without its log, so logs_read can
    // be below terminals_read.
    if (harvest.log_read) ++collection.logs_read;
    collection.marks[pinged[i]] = std::move(harvest.mark);
    if (!harvest.punches.empty()) batches.push_back(std::move(harvest.punches));
  }
  // Nothing was read, and not for want of a connection: the run failed.
  if (collection.terminals_read == 0 && failed_while_reading) return collection;
  std::vector<TerminalHarvest>().swap(harvests);

  const DaySummaries summaries = calculate_first_in_out_times(batches);
  // The summaries hold their own copies of the ids, so the punches can be freed before the text is
  // built.
  std::vector<PunchBatch>().swap(batches);
  std::string att = day_summaries_text(summaries);
  collection.payload = PushPayload{std::move(att), std::move(ins), reset};
  return collection;
}

// `user_data_` is copied, not moved, because comm_key_from reads it in the same argument list,
// whose evaluation order is not fixed.
PushData::PushData(std::vector<std::string> pinged_, Json user_data_)
    : PushData(std::move(pinged_), user_data_, ZkLib(comm_key_from(user_data_))) {}

PushData::PushData(std::vector<std::string> pinged_, Json user_data_, ZkLib zkLib_)
    : pinged(std::move(pinged_)), user_data(std::move(user_data_)), zkLib(std::move(zkLib_)) {}

// Fills the fields without a lock, so the owner should read them only after the thread has
// finished.
void PushData::run() {
  Collection collection = collect_attendance(pinged, user_data, zkLib, kMaxParallelReads, on_progress);
  terminals_read = collection.terminals_read;
  marks = std::move(collection.marks);
  unread = std::move(collection.unread);
  terminals = std::move(collection.terminals);
  data = std::move(collection.payload);
}
