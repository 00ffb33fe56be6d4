#include "PushCycle.h"

#include "Clock.h"
#include "Helpers.h"
#include "PushDataThred.h"
#include "TimeText.h"

using jsontext::Json;

namespace {

std::string config_text(const Json& record, const char* name) {
  if (!record.is_object()) return {};
  const auto config = record.find("config");
  if (config == record.end() || !config->is_object()) return {};
  const auto value = config->find(name);
  return value != config->end() && value->is_string() ? value->get<std::string>() : std::string();
}

void move_watermark(const QDateTime& cycle_start, bool clear_reset) {
  // A punch made while the cycle ran, or in the second it started, is later than this.
  const std::string watermark = watermark_text(cycle_start.addSecs(-1)).toStdString();
  update_user_data([&](Json& record) {
    record["config"]["last_date"] = watermark;
    // A reset asked for while this cycle ran was not served by it, so it stays.
    if (clear_reset) record["config"]["reset"] = "no";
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

PushOutcome run_push_cycle(PushView& view, const Json& user_data, const PushServices& services) {
  const QDateTime started = services.now();
  const auto listed = split_ips(config_text(user_data, "ips"));
  const auto pinged = services.sweep(listed);

  PushOutcome outcome = PushOutcome::NoDevice;
  bool every_terminal_read = false;
  if (pinged.empty()) {
    view.show_status(kNoDeviceConnected);
  } else {
    PushData worker(pinged, user_data, services.terminals(user_data));
    worker.start();
    worker.wait();
    every_terminal_read = worker.data && static_cast<std::size_t>(worker.terminals_read) == listed.size();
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
  // The watermark is one for all terminals: moving it past a terminal that was not read would
  // skip the punches that terminal made meanwhile. Those are sent again instead, and the service
  // merges the days it already has.
  if (reached && every_terminal_read) move_watermark(started, config_text(user_data, "reset") == "yes");
  view.show_last_push(services.now());
  return outcome;
}
