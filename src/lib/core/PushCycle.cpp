#include "lib/core/PushCycle.h"

#include <algorithm>

#include "lib/core/Clock.h"
#include "lib/core/StoredRecord.h"
#include "lib/helpers/Helpers.h"
#include "screens/DashboardScreen/PushData/Threds/PushDataThred.h"
#include "lib/core/TimeText.h"

using jsontext::Json;

namespace {

// After punches reached the service: each terminal read keeps, as its own mark, where its log was
// read up to. The common watermark, used for terminals without a mark, and the reset move only
// when every terminal of the list was read.
void move_watermarks(const QDateTime& cycle_start, const TerminalMarks& read_up_to, bool all_read, bool clear_reset) {
  // A punch made while the cycle ran, or in the second it started, is later than this.
  const std::string watermark = watermark_text(cycle_start.addSecs(-1)).toStdString();
  update_user_data([&](Json& record) {
    Json& config = record["config"];
    if (!read_up_to.empty()) {
      Json& marks = config["marks"];
      if (!marks.is_object()) marks = Json::object();
      for (const auto& [address, mark] : read_up_to) marks[address] = log_mark_json(mark);
    }
    if (!all_read) return;
    config["last_date"] = watermark;
    // A reset asked for while this cycle ran was not served by it, so it stays.
    if (clear_reset) config["reset"] = "no";
  });
}

// The number of day summaries in the upload's list text.
std::size_t day_records_in(const std::string& att) {
  Json list;
  return jsontext::try_parse(att, list) && list.is_array() ? list.size() : 0;
}

}  // namespace

PushServices PushServices::with_defaults(std::shared_ptr<TerminalSessions> sessions) {
  if (!sessions) sessions = std::make_shared<TerminalSessions>();
  PushServices services;
  services.sweep = [](const std::vector<std::string>& pieces) { return ping_ip(pieces); };
  services.terminals = [sessions](const Json& user_data) { return ZkLib(StoredRecord(user_data).comm_key(), sessions); };
  services.now = [] { return now_local(); };
  return services;
}

std::timed_mutex& push_cycle_mutex() {
  static std::timed_mutex mutex;
  return mutex;
}

PushCycleResult run_push_cycle(PushView& view, const Json& user_data, const PushServices& services) {
  const QDateTime started = services.now();
  const StoredRecord stored(user_data);
  const auto pieces = split_ips(stored.address_list());
  const auto pinged = services.sweep(pieces);
  PushCycleResult result;
  // Empty pieces (a stray "=") name no terminal; every other piece is a terminal to be read.
  result.terminals_listed =
      static_cast<int>(std::count_if(pieces.begin(), pieces.end(), [](const std::string& p) { return !p.empty(); }));
  TerminalMarks read_up_to;

  result.outcome = PushOutcome::NoDevice;
  if (pinged.empty()) {
    result.status = kNoDeviceConnected;
  } else {
    PushData worker(pinged, user_data, services.terminals(user_data));
    worker.start();
    worker.wait();
    result.terminals_read = worker.terminals_read;
    read_up_to = std::move(worker.marks);
    result.unread = worker.unread;
    if (!worker.data) {
      result.outcome = PushOutcome::WorkerFailed;
      result.status = kWorkerFailed;
    } else if (worker.terminals_read == 0) {
      // Terminals answered the sweep but none could be read: nothing is known to be up to date.
      result.status = kNoDeviceConnected;
    } else if (worker.data->att.size() <= 2) {
      result.outcome = PushOutcome::NothingNew;
      result.status = kUpToDate;
    } else {
      result.day_records = day_records_in(worker.data->att);
      const RemoteResult reply = services.upload(std::move(*worker.data).to_json());
      result.outcome = reply.success ? PushOutcome::Uploaded
                                     : (reply.reached_service ? PushOutcome::UploadRefused : PushOutcome::UploadLost);
      result.status = reply.success ? std::string(kDataUploaded) : reply.title;
    }
  }
  view.show_status(result.status);

  const bool reached = result.outcome == PushOutcome::NothingNew || result.outcome == PushOutcome::Uploaded ||
                       result.outcome == PushOutcome::UploadRefused;
  // The common watermark serves terminals without a mark of their own: moving it while a terminal
  // of the list could not be read would put that terminal's punches behind it for good.
  if (reached) {
    move_watermarks(started, read_up_to, result.terminals_read >= result.terminals_listed, stored.reset_requested());
  }
  result.finished = services.now();
  if (reached) result.accepted_at = result.finished;
  view.show_last_push(result.finished);
  return result;
}
