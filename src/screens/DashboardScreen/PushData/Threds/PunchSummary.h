#pragma once
// Punches, the day summaries they reduce to, and the upload body built from them.
#include <optional>
#include <string>
#include <vector>

#include "platform/json/JsonText.h"
#include "platform/zk/ZkClient.h"

struct PunchRecord {
  std::string user_id;
  std::string timestamp;  // "%Y-%m-%d %H:%M:%S"
};

struct DaySummary {
  std::string user_id;
  std::string date;                     // the timestamp's text before its space
  std::string first_in;                 // earliest timestamp of that user on that day
  std::optional<std::string> last_out;  // latest one; empty when it equals first_in
};

struct PushPayload {
  std::string att;    // the day summaries as a pretty JSON text, "[]" when none
  std::string ins;    // the institution as a pretty JSON text
  std::string reset;  // the snapshot's reset flag, unchanged

  jsontext::Json to_json() const;  // {"att": ..., "ins": ..., "reset": ...}
};

// A terminal's time in the stored and transmitted pattern "%Y-%m-%d %H:%M:%S".
std::string format_timestamp(const zk::Timestamp& time);

// Reads a time written in that pattern; nullopt when the text does not have its form.
std::optional<zk::Timestamp> parse_timestamp(const std::string& text);

// Keeps every punch when `reset` is exactly "yes"; otherwise the punches strictly later than the
// watermark `last_date`, in their order. Throws std::invalid_argument when the watermark has to
// be read and does not have the pattern's form.
std::vector<PunchRecord> filter_by_watermark(std::vector<PunchRecord> punches,
                                             const std::string& last_date, const std::string& reset);

// Groups by user, then by date, in first-punch order; one summary per user and day with the
// day's first and last punch.
std::vector<DaySummary> calculate_first_in_out_times(const std::vector<PunchRecord>& dataset);

// The summaries as a JSON list of {"user_id", "date", "first_in", "last_out"} objects.
jsontext::Json day_summaries_json(const std::vector<DaySummary>& summaries);

// The same list as its pretty text, jsontext::pretty(day_summaries_json(summaries)), written
// directly: a month of punches gives tens of thousands of summaries.
std::string day_summaries_text(const std::vector<DaySummary>& summaries);
