#include "lib/core/PushCycle.h"

#include <algorithm>

#include "lib/core/Clock.h"
#include "lib/core/StoredRecord.h"
#include "lib/core/TimeText.h"
#include "lib/helpers/Helpers.h"
#include "platform/zk/ZkReasons.h"
#include "screens/DashboardScreen/PushData/Threds/PushDataThred.h"

using jsontext::Json;

namespace {

// After punches reached the service: each terminal read keeps, as its own mark, where its log was
// read up to. The common watermark, used for terminals without a mark, and the reset move only
// when every terminal of the list was read.
void move_watermarks(const QDateTime& cycle_start, const TerminalMarks& read_up_to, bool all_read, bool clear_reset) {
  // A punch made while the cycle ran, or in the second it started, is later than this.
  const std::string watermark = watermark_text(cycle_start.addSecs(-1)).toStdString();
  write_stored_record([&](StoredRecordWriter& record, const StoredRecord&) {
    for (const auto& [address, mark] : read_up_to) record.set_mark(address, mark);
    if (!all_read) return;
    record.set_watermark(watermark);
    // A reset asked for while this cycle ran was not served by it, so it stays.
    if (clear_reset) record.set_reset(false);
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
  services.terminals = [sessions](const Json& user_data) {
    return ZkLib(StoredRecord(user_data).comm_key(), sessions);
  };
  services.now = [] { return now_local(); };
  return services;
}

std::timed_mutex& push_cycle_mutex() {
  static std::timed_mutex mutex;
  return mutex;
}

namespace {

// "127.0.0.3 (no reply to ping), 127.0.0.4 (port 4370 closed)".
std::string not_read_list(const std::vector<TerminalState>& terminals) {
  std::string list;
  for (const TerminalState& terminal : terminals) {
    if (terminal.read) continue;
    if (!list.empty()) list += ", ";
    list += terminal.address + " (" + (terminal.reason.empty() ? "not read" : terminal.reason) + ")";
  }
  return list;
}

// A listed terminal that gave no echo, as the cycle saw it.
TerminalState silent_terminal(const std::string& address) {
  TerminalState state;
  state.address = address;
  state.reason = "no reply to ping";
  return state;
}

// Every non-empty piece of the list: what the worker learnt, or that it gave no echo.
std::vector<TerminalState> listed_states(const std::vector<std::string>& pieces, const std::vector<std::string>& pinged,
                                         const std::vector<TerminalState>& reached) {
  std::vector<TerminalState> states;
  for (const std::string& piece : pieces) {
    if (piece.empty()) continue;
    const auto found = std::find_if(reached.begin(), reached.end(),
                                    [&](const TerminalState& state) { return state.address == piece; });
    if (found != reached.end()) states.push_back(*found);
    else if (std::find(pinged.begin(), pinged.end(), piece) == pinged.end()) states.push_back(silent_terminal(piece));
  }
  return states;
}

}  // namespace

PushCycleResult run_push_cycle(PushView& view, const Json& user_data, const PushServices& services) {
  const QDateTime started = services.now();
  const StoredRecord stored(user_data);
  const auto pieces = split_ips(stored.address_list());
  PushCycleResult result;
  // Empty pieces (a stray "=") name no terminal; every other piece is a terminal to be read.
  result.terminals_listed = static_cast<int>(
      std::count_if(pieces.begin(), pieces.end(), [](const std::string& p) { return !p.empty(); }));
  view.show_detail("Checking " + zk::reason::with_thousands(static_cast<std::size_t>(result.terminals_listed)) +
                   (result.terminals_listed == 1 ? " terminal" : " terminals") + " with ping");
  const auto pinged = services.sweep(pieces);
  TerminalMarks read_up_to;
  std::string detail;
  bool not_taken = false;  // the service answered, but with "error" or "view": it did not take the data

  result.outcome = PushOutcome::NoDevice;
  if (pinged.empty()) {
    result.status = kNoDeviceConnected;
    if (result.terminals_listed > 0) detail = "No listed terminal answered the ping";
  } else {
    view.show_detail("Reading " + zk::reason::with_thousands(pinged.size()) +
                     (pinged.size() == 1 ? " terminal" : " terminals"));
    PushData worker(pinged, user_data, services.terminals(user_data));
    // From the reading threads; the view hands the text on to the GUI thread.
    worker.on_progress = [&view](const std::string& address, std::size_t read, std::size_t total) {
      if (total == zk::kPreparingLog) return view.show_detail("Reading " + address + ": " + zk::reason::kPreparingLog);
      view.show_detail("Reading " + address + ": " + zk::reason::with_thousands(read) + " of " +
                       zk::reason::with_thousands(total) + " records");
    };
    worker.start();
    worker.wait();
    result.terminals_read = worker.terminals_read;
    read_up_to = std::move(worker.marks);
    result.unread = worker.unread;
    result.terminals = worker.terminals;
    if (!worker.data) {
      result.outcome = PushOutcome::WorkerFailed;
      result.status = kWorkerFailed;
      if (const auto problem = stored.wrong_kind_members(); !problem.empty()) {
        detail = "The stored member " + problem.front() + " is not of its kind: fix the settings or press Reset";
      } else if (worker.terminals_read == 0 && !worker.unread.empty()) {
        detail = "No terminal could be read: nothing was sent; the punches go with the next push";
      } else if (!stored.reset_requested() && !parse_timestamp(stored.watermark_or(""))) {
        detail = "The stored watermark '" + stored.watermark_or("") + "' is not a time: press Reset";
      } else {
        detail = "The punches could not be gathered: nothing was sent; they go with the next push";
      }
    } else if (worker.terminals_read == 0) {
      // Terminals answered the sweep but none could be read: nothing is known to be up to date.
      result.status = kNoDeviceConnected;
    } else if (worker.data->att.size() <= 2) {
      result.outcome = PushOutcome::NothingNew;
      result.status = kUpToDate;
    } else {
      result.day_records = day_records_in(worker.data->att);
      const std::string server = stored.base_url();
      view.show_detail("Uploading " + zk::reason::with_thousands(result.day_records) + " day records to " + server);
      const RemoteResult reply = services.upload(std::move(*worker.data).to_json());
      result.outcome = reply.success ? PushOutcome::Uploaded
                                     : (reply.reached_service ? PushOutcome::UploadRefused : PushOutcome::UploadLost);
      result.status = reply.success ? std::string(kDataUploaded) : reply.title;
      not_taken = reply.reply_type == "error" || reply.reply_type == "view";
      if (!reply.success) {
        const std::string cause = !reply.cause.empty()    ? reply.cause
                                  : reply.reached_service ? "the service answered \"" + reply.title + "\""
                                                          : "the upload failed";
        detail = "Upload to " + server + " failed: " + cause + "; the punches go with the next push";
        if (reply.reply_type == "noUpdate") detail = "The service answered \"" + reply.title + "\"";
      }
    }
  }
  result.terminals = listed_states(pieces, pinged, result.terminals);
  // A success stands alone only when no listed terminal is missing from it.
  const std::string missing = not_read_list(result.terminals);
  if (!missing.empty() && (result.outcome == PushOutcome::Uploaded || result.outcome == PushOutcome::NothingNew)) {
    result.status += ". NOT READ: " + missing;
  } else if (!missing.empty() && detail.empty()) {
    detail = "Not read: " + missing;
  }
  view.show_status(result.status);
  view.show_detail(detail);

  // The service took the punches: a success, "noUpdate", or nothing new to send. An "error" or a
  // "view" reply means the data was not taken, so the marks stay and the same punches go again.
  const bool taken = result.outcome == PushOutcome::NothingNew || result.outcome == PushOutcome::Uploaded ||
                     (result.outcome == PushOutcome::UploadRefused && !not_taken);
  // The common watermark serves terminals without a mark of their own: moving it while a terminal
  // of the list could not be read would put that terminal's punches behind it for good.
  if (taken) {
    move_watermarks(started, read_up_to, result.terminals_read >= result.terminals_listed, stored.reset_requested());
  }
  result.finished = services.now();
  if (taken) result.accepted_at = result.finished;
  view.show_last_push(result.finished);
  return result;
}
