#include "lib/core/PushCycle.h"

#include <algorithm>

#include "lib/core/Clock.h"
#include "lib/helpers/Helpers.h"
#include "screens/DashboardScreen/PushData/Threds/PushDataThred.h"
#include "lib/core/TimeText.h"

using jsontext::Json;

namespace {

std::string config_text(const Json& record, const char* name) {
  if (!record.is_object()) return {};
  const auto config = record.find("config");
  if (config == record.end() || !config->is_object()) return {};
  const auto value = config->find(name);
  return value != config->end() && value->is_string() ? value->get<std::string>() : std::string();
}

// After punches reached the service: each terminal read keeps, as its own mark, the latest punch
// time it gave (in its own clock, so a clock running behind the client's loses nothing). The
// common watermark, used for terminals without a mark, and the reset move only when every
// terminal of the list was read.
void move_watermarks(const QDateTime& cycle_start, const TerminalMarks& newest, bool all_read, bool clear_reset) {
  // A punch made while the cycle ran, or in the second it started, is later than this.
  const std::string watermark = watermark_text(cycle_start.addSecs(-1)).toStdString();
  update_user_data([&](Json& record) {
    Json& config = record["config"];
    if (!newest.empty()) {
      Json& marks = config["marks"];
      if (!marks.is_object()) marks = Json::object();
      for (const auto& [address, latest] : newest) {
        const bool later = !marks.contains(address) || !marks[address].is_string() ||
                           marks[address].get<std::string>() < latest;
        if (later) marks[address] = latest;
      }
    }
    if (!all_read) return;
    config["last_date"] = watermark;
    // A reset asked for while this cycle ran was not served by it, so it stays.
    if (clear_reset) config["reset"] = "no";
  });
}

}  // namespace

PushServices PushServices::with_defaults() {
  PushServices services;
  services.sweep = [](const std::vector<std::string>& pieces) { return ping_ip(pieces); };
  services.terminals = [](const Json& user_data) { return ZkLib(comm_key_from(user_data)); };
  services.now = [] { return now_local(); };
  return services;
}

std::timed_mutex& push_cycle_mutex() {
  static std::timed_mutex mutex;
  return mutex;
}

PushOutcome run_push_cycle(PushView& view, const Json& user_data, const PushServices& services, TerminalCount* count) {
  const QDateTime started = services.now();
  const auto pieces = split_ips(config_text(user_data, "ips"));
  const auto pinged = services.sweep(pieces);
  // Empty pieces (a stray "=") name no terminal; every other piece is a terminal to be read.
  const auto terminals = std::count_if(pieces.begin(), pieces.end(), [](const std::string& p) { return !p.empty(); });
  int terminals_read = 0;
  TerminalMarks newest;

  PushOutcome outcome = PushOutcome::NoDevice;
  if (pinged.empty()) {
    view.show_status(kNoDeviceConnected);
  } else {
    PushData worker(pinged, user_data, services.terminals(user_data));
    worker.start();
    worker.wait();
    terminals_read = worker.terminals_read;
    newest = worker.newest_punches;
    if (!worker.data) {
      outcome = PushOutcome::WorkerFailed;
      view.show_status(kWorkerFailed);
    } else if (worker.terminals_read == 0) {
      // Terminals answered the sweep but none could be read: nothing is known to be up to date.
      view.show_status(kNoDeviceConnected);
    } else if (worker.data->att.size() <= 2) {
      outcome = PushOutcome::NothingNew;
      view.show_status(kUpToDate);
    } else {
      const UploadReply reply = services.upload(worker.data->to_json());
      outcome = reply.success ? PushOutcome::Uploaded
                              : (reply.reached_service ? PushOutcome::UploadRefused : PushOutcome::UploadLost);
      view.show_status(reply.success ? std::string(kDataUploaded) : reply.title);
    }
  }

  const bool reached = outcome == PushOutcome::NothingNew || outcome == PushOutcome::Uploaded ||
                       outcome == PushOutcome::UploadRefused;
  // The common watermark serves terminals without a mark of their own: moving it while a terminal
  // of the list could not be read would put that terminal's punches behind it for good.
  if (reached) {
    move_watermarks(started, newest, terminals_read >= terminals, config_text(user_data, "reset") == "yes");
  }
  if (count) *count = {static_cast<int>(terminals), terminals_read};
  view.show_last_push(services.now());
  return outcome;
}
