#include "screens/DashboardScreen/PushData/Threds/PushDataThred.h"

#include <stdexcept>

#include "lib/core/StoredRecord.h"

using jsontext::Json;

namespace {

// A member of the snapshot's `config` as text; throws when it is missing or not a text.
std::string config_text(const Json& user_data, const char* name) {
  return StoredRecord(user_data).required_text({"config", name});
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
                                              const ZkLib& zkLib, int* terminals_read, TerminalMarks* newest) {
  if (terminals_read) *terminals_read = 0;
  try {
    const Json& ins = StoredRecord(user_data).required({"ins"});
    const std::string reset = config_text(user_data, "reset");
    if (pinged.empty()) return std::nullopt;
    // The watermark is read only when it applies; a malformed one fails the run before any
    // terminal is visited.
    const std::string last_date = reset == "yes" ? std::string() : config_text(user_data, "last_date");
    if (reset != "yes" && !parse_timestamp(last_date)) return std::nullopt;
    const TerminalMarks marks = terminal_marks(user_data);

    int read = 0;
    TerminalMarks latest;
    std::vector<PunchRecord> kept;
    std::size_t fresh = 0;  // kept punches later than every mark and watermark that applied
    for (const auto& address : pinged) {
      int one = 0;
      auto punches = collect_punches({address}, zkLib, &one);
      if (one == 0) continue;
      ++read;
      for (const auto& punch : punches) {
        std::string& newest_here = latest[address];
        if (newest_here < punch.timestamp) newest_here = punch.timestamp;
      }
      // A terminal's own mark is in its own clock, so a clock that runs behind the client's
      // loses nothing; a terminal never read before goes by the common watermark.
      const auto mark = marks.find(address);
      if (mark == marks.end() || reset == "yes") {
        auto part = filter_by_watermark(std::move(punches), last_date, reset);
        fresh += part.size();
        kept.insert(kept.end(), std::make_move_iterator(part.begin()), std::make_move_iterator(part.end()));
        continue;
      }
      // The mark's own second goes again: a punch made in that second after the read is not
      // skipped. It counts as new only beside a punch later than the mark.
      for (auto& punch : punches) {
        if (punch.timestamp < mark->second) continue;
        if (punch.timestamp > mark->second) ++fresh;
        kept.push_back(std::move(punch));
      }
    }
    if (fresh == 0) kept.clear();
    const auto summaries = calculate_first_in_out_times(kept);
    PushPayload payload{day_summaries_text(summaries), jsontext::pretty(ins), reset};
    if (terminals_read) *terminals_read = read;
    if (newest) *newest = std::move(latest);
    return payload;
  } catch (...) {
    // Punches already read are dropped: a run either completes or gives nothing.
    return std::nullopt;
  }
}

TerminalMarks terminal_marks(const Json& user_data) {
  return StoredRecord(user_data).marks();
}

PushData::PushData(std::vector<std::string> pinged_, Json user_data_)
    : PushData(std::move(pinged_), user_data_, ZkLib(comm_key_from(user_data_))) {}

PushData::PushData(std::vector<std::string> pinged_, Json user_data_, ZkLib zkLib_)
    : pinged(std::move(pinged_)), user_data(std::move(user_data_)), zkLib(std::move(zkLib_)) {}

void PushData::run() {
  int read = 0;
  TerminalMarks newest;
  auto payload = build_push_payload(pinged, user_data, zkLib, &read, &newest);
  terminals_read = read;
  newest_punches = std::move(newest);
  data = std::move(payload);
}
