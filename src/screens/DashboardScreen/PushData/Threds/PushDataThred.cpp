#include "PushDataThred.h"

#include <stdexcept>

using jsontext::Json;

namespace {

// A member of the snapshot's `config` as text; throws when it is missing or not a text.
std::string config_text(const Json& user_data, const char* name) {
  return user_data.at("config").at(name).get<std::string>();
}

}  // namespace

std::vector<PunchRecord> collect_punches(const std::vector<std::string>& pinged, const ZkLib& zkLib,
                                         int* terminals_read) {
  std::vector<PunchRecord> att_data;
  int read = 0;
  for (const auto& address : pinged) {
    const ConnectResult result = zkLib.connect_device(address);
    if (!result.status) continue;
    const auto records = result.connection()->get_attendance();
    att_data.reserve(att_data.size() + records.size());
    for (const auto& record : records) att_data.push_back({record.user_id, format_timestamp(record.timestamp)});
    ++read;
  }
  if (terminals_read) *terminals_read = read;
  return att_data;
}

std::optional<PushPayload> build_push_payload(const std::vector<std::string>& pinged, const Json& user_data,
                                              const ZkLib& zkLib, int* terminals_read) {
  if (terminals_read) *terminals_read = 0;
  try {
    const Json& ins = user_data.at("ins");
    const std::string reset = config_text(user_data, "reset");
    if (pinged.empty()) return std::nullopt;
    // The watermark is read only when it applies; a malformed one fails the run before any
    // terminal is visited.
    const std::string last_date = reset == "yes" ? std::string() : config_text(user_data, "last_date");
    if (reset != "yes" && !parse_timestamp(last_date)) return std::nullopt;

    int read = 0;
    auto punches = collect_punches(pinged, zkLib, &read);
    const auto kept = filter_by_watermark(std::move(punches), last_date, reset);
    const auto summaries = calculate_first_in_out_times(kept);
    PushPayload payload{day_summaries_text(summaries), jsontext::pretty(ins), reset};
    if (terminals_read) *terminals_read = read;
    return payload;
  } catch (...) {
    // Punches already read are dropped: a run either completes or gives nothing.
    return std::nullopt;
  }
}

PushData::PushData(std::vector<std::string> pinged_, Json user_data_)
    : PushData(std::move(pinged_), user_data_, ZkLib(comm_key_from(user_data_))) {}

PushData::PushData(std::vector<std::string> pinged_, Json user_data_, ZkLib zkLib_)
    : pinged(std::move(pinged_)), user_data(std::move(user_data_)), zkLib(std::move(zkLib_)) {}

void PushData::run() {
  int read = 0;
  auto payload = build_push_payload(pinged, user_data, zkLib, &read);
  terminals_read = read;
  data = std::move(payload);
}
