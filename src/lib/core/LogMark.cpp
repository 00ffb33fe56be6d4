/*
 * Turns the marks of a stored record into typed values and back. stored_marks() walks
 * `config.marks` and hands each member to log_mark_from(), which accepts only a complete position;
 * what that turns down is tried as a time text. log_mark_json() writes the form log_mark_from()
 * reads.
 */
#include "lib/core/LogMark.h"

#include <algorithm>

#include "screens/DashboardScreen/PushData/Threds/PunchTime.h"

using jsontext::Json;

namespace {

const Json* member(const Json& object, const char* name) {
  const auto found = object.find(name);
  return found == object.end() ? nullptr : &*found;
}

bool is_text(const Json* value) { return value && value->is_string(); }

}  // namespace

std::optional<LogMark> log_mark_from(const Json& stored) {
  if (!stored.is_object()) return std::nullopt;
  const Json* serial = member(stored, "serial");
  const Json* count = member(stored, "count");
  const Json* user_id = member(stored, "user_id");
  const Json* time = member(stored, "time");
  // All four members are needed: a count without its fingerprint is no position. A negative or
  // fractional count is turned down here too.
  if (!is_text(serial) || !count || !count->is_number_unsigned() || !is_text(user_id) || !is_text(time))
    return std::nullopt;
  LogMark mark{serial->get<std::string>(), count->get<std::size_t>(), user_id->get<std::string>(),
               time->get<std::string>()};
  const Json* skipped = member(stored, "skipped_reads");
  // Capped before the cast so that it fits an int: a stored 5,000,000 is read as 1,000,000. Zero,
  // a negative number or another kind leaves the default 0.
  if (skipped && skipped->is_number_integer() && skipped->get<long long>() > 0)
    mark.skipped_reads = static_cast<int>(std::min<long long>(skipped->get<long long>(), 1000000));
  const Json* drops = member(stored, "drops_oldest");
  mark.drops_oldest = drops && drops->is_boolean() && drops->get<bool>();
  return mark;
}

Json log_mark_json(const LogMark& mark) {
  Json stored = Json::object();
  stored["serial"] = mark.serial;
  stored["count"] = mark.count;
  stored["user_id"] = mark.user_id;
  stored["time"] = mark.time;
  // Left out at its default, which log_mark_from() gives back when the member is absent.
  if (mark.skipped_reads > 0) stored["skipped_reads"] = mark.skipped_reads;
  if (mark.drops_oldest) stored["drops_oldest"] = true;
  return stored;
}

StoredMarks stored_marks(const Json& user_data) {
  StoredMarks marks;
  if (!user_data.is_object()) return marks;
  const Json* config = member(user_data, "config");
  if (!config || !config->is_object()) return marks;
  const Json* stored = member(*config, "marks");
  if (!stored || !stored->is_object()) return marks;
  for (const auto& [address, mark] : stored->items()) {
    if (auto position = log_mark_from(mark)) {
      marks.emplace(address, std::move(*position));
    } else if (mark.is_string() && read_punch_time(mark.get<std::string>())) {
      marks.emplace(address, TimeMark{mark.get<std::string>()});
    }
  }
  return marks;
}
