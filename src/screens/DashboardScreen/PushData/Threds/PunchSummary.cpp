/*
 * Reduces the punches of several batches to one summary per user and day and writes the summaries
 * as JSON. Each batch numbers its own users; calculate_first_in_out_times maps those numbers to
 * one shared numbering, so an id's text is looked up once per batch here, not once per punch.
 * Summaries refer to users by position, so the id list must keep its order. day_summaries_text and
 * day_summaries_json give the same list, so a change of layout has to be made in both, and in
 * text_size.
 */
#include "screens/DashboardScreen/PushData/Threds/PunchSummary.h"

#include <algorithm>
#include <cstdio>

#include "screens/DashboardScreen/PushData/Threds/PunchTime.h"

using jsontext::Json;

void PunchBatch::add(const std::string& user_id, PunchTime time) {
  // The number offered is the position the id gets if it is new; a known id keeps its old one. Ids
  // A, B, A give punches with users 0, 1, 0.
  const auto [found, added] = user_index_.try_emplace(user_id, static_cast<std::uint32_t>(user_ids_.size()));
  if (added) user_ids_.push_back(user_id);
  punches_.push_back(Punch{found->second, time});
}

void PunchBatch::finish() {
  // Swapping with an empty map gives the memory back, which clear() need not do. No add() may
  // follow: a known id would be taken for new and listed twice.
  std::unordered_map<std::string, std::uint32_t>().swap(user_index_);
  punches_.shrink_to_fit();
}

Json PushPayload::to_json() const& {
  Json body = Json::object();
  body["att"] = att;
  body["ins"] = ins;
  body["reset"] = reset;
  return body;
}

Json PushPayload::to_json() && {
  Json body = Json::object();
  body["att"] = std::move(att);
  body["ins"] = std::move(ins);
  body["reset"] = std::move(reset);
  return body;
}

std::string format_timestamp(const zk::Timestamp& t) {
  // append_punch_time hands years outside 0 to 9999 to this function, so they have to be written
  // here; passing them on would make the two call each other without end.
  if (t.year < 0 || t.year > 9999) {
    char wide[64];
    std::snprintf(wide, sizeof wide, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute,
                  t.second);
    return wide;
  }
  std::string text;
  text.reserve(19);
  append_punch_time(text, punch_time(t));
  return text;
}

std::optional<zk::Timestamp> parse_timestamp(const std::string& text) {
  const std::optional<PunchTime> shaped = read_punch_time(text);
  if (!shaped) return std::nullopt;
  const zk::Timestamp t = timestamp_of(*shaped);
  // February has its leap-year length here; the test after the range checks turns down the 29th in
  // other years.
  static constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month is checked before it serves as an index. Hours, minutes and seconds need no lower
  // bound, as the shape admits digits only.
  if (t.month < 1 || t.month > 12 || t.day < 1 || t.day > kDays[t.month - 1] || t.hour > 23 || t.minute > 59 ||
      t.second > 59) {
    return std::nullopt;
  }
  // 2000-02-29 passes because 2000 divides by 400; 1900-02-29 does not, as 1900 divides by 100 but
  // not by 400.
  if (t.month == 2 && t.day == 29 && !(t.year % 4 == 0 && (t.year % 100 != 0 || t.year % 400 == 0)))
    return std::nullopt;
  return t;
}

DaySummaries calculate_first_in_out_times(const std::vector<PunchBatch>& batches) {
  DaySummaries out;
  std::size_t punches = 0;
  for (const auto& batch : batches) punches += batch.size();

  // Users and days are numbered in the order of their first punch; a day's key is its user and date.
  std::unordered_map<std::string_view, std::uint32_t> user_index;
  std::unordered_map<std::uint64_t, std::uint32_t> day_index;
  user_index.reserve(1024);
  // Guesses two punches per user and day; a wrong guess costs memory or rehashing, not
  // correctness.
  day_index.reserve(punches / 2 + 16);
  std::vector<std::uint32_t> batch_users;
  for (const auto& batch : batches) {
    // The batch's own user numbers, in the numbering of the whole collection.
    batch_users.clear();
    for (const std::string& id : batch.user_ids()) {
      // The key is a view into the batch's own string, which stays put during the call. A view
      // into out.user_ids could dangle once that vector grows.
      const auto [user, added] = user_index.try_emplace(id, static_cast<std::uint32_t>(out.user_ids.size()));
      if (added) out.user_ids.push_back(id);
      batch_users.push_back(user->second);
    }
    for (const auto& punch : batch.punches()) {
      const std::uint32_t user = batch_users[punch.user];
      // User in the upper 32 bits, date in the lower: user 3 on 2024-05-17 gives 0x00000003 and
      // 0x07E80511, so no two user and date pairs share a key.
      const std::uint64_t key = static_cast<std::uint64_t>(user) << 32 | punch.time.date_key();
      const auto [day, added] = day_index.try_emplace(key, static_cast<std::uint32_t>(out.days.size()));
      if (added) {
        // The first punch stands for both ends, so a day with a single punch time keeps them equal
        // and has_last_out() is false.
        out.days.push_back(DaySummary{user, punch.time, punch.time});
        continue;
      }
      DaySummary& summary = out.days[day->second];
      // Both ends are compared because punches need not come in order of time: a later batch may
      // hold an earlier punch of the same day.
      if (punch.time < summary.first_in) summary.first_in = punch.time;
      if (summary.last_out < punch.time) summary.last_out = punch.time;
    }
  }
  // Users in first-punch order, each user's days in first-punch order.
  std::stable_sort(out.days.begin(), out.days.end(),
                   [](const DaySummary& a, const DaySummary& b) { return a.user < b.user; });
  return out;
}

Json day_summaries_json(const DaySummaries& summaries) {
  Json list = Json::array();
  for (const auto& day : summaries.days) {
    Json item = Json::object();
    item["user_id"] = summaries.user_id(day);
    std::string date;
    append_punch_date(date, day.first_in);
    item["date"] = date;
    item["first_in"] = punch_time_text(day.first_in);
    item["last_out"] = day.has_last_out() ? Json(punch_time_text(day.last_out)) : Json(nullptr);
    list.push_back(std::move(item));
  }
  return list;
}

namespace {

constexpr char kFirstItem[] = "\n    {\n        \"user_id\": ";
constexpr char kNextItem[] = ",\n    {\n        \"user_id\": ";
constexpr char kDate[] = ",\n        \"date\": \"";
constexpr char kFirstIn[] = "\",\n        \"first_in\": \"";
constexpr char kLastOut[] = "\",\n        \"last_out\": ";
constexpr char kItemEnd[] = "\n    }";

// The text's exact length, so that it is written into one allocation.
std::size_t text_size(const DaySummaries& summaries, const std::vector<std::string>& quoted_ids) {
  // The brackets and the last line break make three characters, less one because the first item
  // lacks the comma that kNextItem counts.
  std::size_t size = 2;
  for (const auto& day : summaries.days) {
    // 10 is the date, 19 a full time, 21 a time with its two quotes and 4 the word null.
    size += sizeof kNextItem - 1 + quoted_ids[day.user].size() + sizeof kDate - 1 + 10 + sizeof kFirstIn - 1 + 19 +
            sizeof kLastOut - 1 + (day.has_last_out() ? 21 : 4) + sizeof kItemEnd - 1;
  }
  return size;
}

}  // namespace

std::string day_summaries_text(const DaySummaries& summaries) {
  // Without this an empty list would come out as a bracket, a line break and a bracket.
  if (summaries.days.empty()) return "[]";
  std::vector<std::string> quoted_ids;
  quoted_ids.reserve(summaries.user_ids.size());
  // Ids are quoted once per user, as a user can have many days; the positions match
  // DaySummary::user.
  for (const auto& id : summaries.user_ids) {
    std::string quoted;
    jsontext::append_quoted(quoted, id);
    quoted_ids.push_back(std::move(quoted));
  }
  std::string out;
  out.reserve(text_size(summaries, quoted_ids));
  out += '[';
  bool first = true;
  for (const auto& day : summaries.days) {
    out += first ? kFirstItem : kNextItem;
    first = false;
    out += quoted_ids[day.user];
    // A four-digit year writes 10 and 19 characters; a wider one goes through the general form.
    out += kDate;
    append_punch_date(out, day.first_in);
    out += kFirstIn;
    append_punch_time(out, day.first_in);
    out += kLastOut;
    if (day.has_last_out()) {
      out += '"';
      append_punch_time(out, day.last_out);
      out += '"';
    } else {
      out += "null";
    }
    out += kItemEnd;
  }
  out += "\n]";
  return out;
}
