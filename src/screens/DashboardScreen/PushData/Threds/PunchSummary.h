#pragma once
// Punches, the day summaries they reduce to, and the upload body built from them.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/json/JsonText.h"
#include "platform/zk/ZkClient.h"
#include "screens/DashboardScreen/PushData/Threds/PunchTime.h"

// The punches one terminal gave, in its order. Each user id is held once; a punch is twelve bytes.
class PunchBatch {
 public:
  struct Punch {
    std::uint32_t user;  // position in user_ids()
    PunchTime time;
  };

  void add(const std::string& user_id, PunchTime time);
  void reserve(std::size_t punches) { punches_.reserve(punches); }
  // Drops what only adding needs.
  void finish();

  const std::vector<std::string>& user_ids() const { return user_ids_; }
  const std::vector<Punch>& punches() const { return punches_; }
  std::size_t size() const { return punches_.size(); }
  bool empty() const { return punches_.empty(); }

 private:
  std::vector<std::string> user_ids_;
  std::unordered_map<std::string, std::uint32_t> user_index_;
  std::vector<Punch> punches_;
};

// One user's day: the first and the last punch.
struct DaySummary {
  std::uint32_t user;  // position in DaySummaries::user_ids
  PunchTime first_in;
  PunchTime last_out;  // equals first_in when the day has one punch time: sent as null

  bool has_last_out() const { return last_out != first_in; }
};

struct DaySummaries {
  std::vector<std::string> user_ids;
  std::vector<DaySummary> days;

  const std::string& user_id(const DaySummary& day) const { return user_ids[day.user]; }
};

struct PushPayload {
  std::string att;    // the day summaries as a pretty JSON text, "[]" when none
  std::string ins;    // the institution as a pretty JSON text
  std::string reset;  // the snapshot's reset flag, unchanged

  jsontext::Json to_json() const&;  // {"att": ..., "ins": ..., "reset": ...}
  jsontext::Json to_json() &&;      // the same, taking the texts instead of copying them
};

// A terminal's time in the stored and transmitted pattern "%Y-%m-%d %H:%M:%S".
std::string format_timestamp(const zk::Timestamp& time);

// Reads a time written in that pattern; nullopt when the text does not have its form or names
// no real date and time.
std::optional<zk::Timestamp> parse_timestamp(const std::string& text);

// Groups by user, then by date, in first-punch order over the batches in their order; one
// summary per user and day with the day's first and last punch.
DaySummaries calculate_first_in_out_times(const std::vector<PunchBatch>& batches);

// The summaries as a JSON list of {"user_id", "date", "first_in", "last_out"} objects.
jsontext::Json day_summaries_json(const DaySummaries& summaries);

// The same list as its pretty text, jsontext::pretty(day_summaries_json(summaries)), written
// directly: a month of punches gives tens of thousands of summaries.
std::string day_summaries_text(const DaySummaries& summaries);
