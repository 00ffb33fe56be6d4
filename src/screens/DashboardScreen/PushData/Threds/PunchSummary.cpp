#include "screens/DashboardScreen/PushData/Threds/PunchSummary.h"

#include <cstdio>
#include <stdexcept>
#include <unordered_map>

using jsontext::Json;

Json PushPayload::to_json() const {
  Json body = Json::object();
  body["att"] = att;
  body["ins"] = ins;
  body["reset"] = reset;
  return body;
}

std::string format_timestamp(const zk::Timestamp& t) {
  // Written by hand: every punch of every terminal passes here on every cycle.
  std::string text(19, '0');
  const auto put = [&text](std::size_t pos, int value, int width) {
    for (int k = width - 1; k >= 0; --k, value /= 10) text[pos + k] = static_cast<char>('0' + value % 10);
  };
  if (t.year < 0 || t.year > 9999) {
    char wide[64];
    std::snprintf(wide, sizeof wide, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute,
                  t.second);
    return wide;
  }
  put(0, t.year, 4);
  text[4] = '-';
  put(5, t.month, 2);
  text[7] = '-';
  put(8, t.day, 2);
  text[10] = ' ';
  put(11, t.hour, 2);
  text[13] = ':';
  put(14, t.minute, 2);
  text[16] = ':';
  put(17, t.second, 2);
  return text;
}

std::optional<zk::Timestamp> parse_timestamp(const std::string& text) {
  // Exactly "YYYY-MM-DD HH:MM:SS", the form the client itself writes.
  static constexpr char kShape[] = "dddd-dd-dd dd:dd:dd";
  if (text.size() != sizeof kShape - 1) return std::nullopt;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool digit = text[i] >= '0' && text[i] <= '9';
    if (kShape[i] == 'd' ? !digit : text[i] != kShape[i]) return std::nullopt;
  }
  const auto number = [&](std::size_t pos, std::size_t len) { return std::stoi(text.substr(pos, len)); };
  zk::Timestamp t{number(0, 4), number(5, 2), number(8, 2), number(11, 2), number(14, 2), number(17, 2)};
  static constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (t.month < 1 || t.month > 12 || t.day < 1 || t.day > kDays[t.month - 1] || t.hour > 23 || t.minute > 59 ||
      t.second > 59) {
    return std::nullopt;
  }
  if (t.month == 2 && t.day == 29 && !(t.year % 4 == 0 && (t.year % 100 != 0 || t.year % 400 == 0))) return std::nullopt;
  return t;
}

std::vector<PunchRecord> filter_by_watermark(std::vector<PunchRecord> punches, const std::string& last_date,
                                             const std::string& reset) {
  if (reset == "yes") return punches;
  if (!parse_timestamp(last_date)) throw std::invalid_argument("the stored watermark is not a time: " + last_date);
  // Punch times and the checked watermark both have the pattern's fixed width, so their text
  // order is the order of time.
  std::erase_if(punches, [&](const PunchRecord& punch) { return !(punch.timestamp > last_date); });
  return punches;
}

namespace {

// One user's day, found by the user's position and the date text (a view into a punch).
struct DayKey {
  std::size_t user;
  std::string_view date;
  bool operator==(const DayKey&) const = default;
};

struct DayKeyHash {
  std::size_t operator()(const DayKey& key) const {
    return std::hash<std::string_view>()(key.date) * 31 + key.user;
  }
};

}  // namespace

std::vector<DaySummary> calculate_first_in_out_times(const std::vector<PunchRecord>& dataset) {
  struct Day {
    std::string_view date;
    const std::string* first;
    const std::string* last;
  };
  struct User {
    const std::string* id;
    std::vector<std::size_t> days;  // positions in `days`, in the order of the user's first punch
  };
  std::vector<User> users;
  std::vector<Day> days;
  std::unordered_map<std::string, std::size_t> user_index;
  std::unordered_map<DayKey, std::size_t, DayKeyHash> day_index;
  user_index.reserve(1024);
  day_index.reserve(dataset.size() / 2 + 16);

  for (const auto& punch : dataset) {
    auto [user, added] = user_index.try_emplace(punch.user_id, users.size());
    if (added) users.push_back(User{&user->first, {}});
    const std::string_view date = std::string_view(punch.timestamp).substr(0, punch.timestamp.find(' '));
    auto [day, new_day] = day_index.try_emplace(DayKey{user->second, date}, days.size());
    if (new_day) {
      users[user->second].days.push_back(days.size());
      days.push_back(Day{date, &punch.timestamp, &punch.timestamp});
      continue;
    }
    // The fixed-width pattern sorts as text in the order of time: first and last of the sorted
    // group are its smallest and largest texts.
    Day& group = days[day->second];
    if (punch.timestamp < *group.first) group.first = &punch.timestamp;
    if (*group.last < punch.timestamp) group.last = &punch.timestamp;
  }

  std::vector<DaySummary> summaries;
  summaries.reserve(days.size());
  for (const auto& user : users) {
    for (const std::size_t position : user.days) {
      const Day& day = days[position];
      DaySummary summary{*user.id, std::string(day.date), *day.first, std::nullopt};
      if (*day.last != *day.first) summary.last_out = *day.last;
      summaries.push_back(std::move(summary));
    }
  }
  return summaries;
}

Json day_summaries_json(const std::vector<DaySummary>& summaries) {
  Json list = Json::array();
  for (const auto& s : summaries) {
    Json item = Json::object();
    item["user_id"] = s.user_id;
    item["date"] = s.date;
    item["first_in"] = s.first_in;
    item["last_out"] = s.last_out ? Json(*s.last_out) : Json(nullptr);
    list.push_back(std::move(item));
  }
  return list;
}

std::string day_summaries_text(const std::vector<DaySummary>& summaries) {
  if (summaries.empty()) return "[]";
  std::string out;
  out.reserve(summaries.size() * 160);
  out += '[';
  bool first = true;
  for (const auto& s : summaries) {
    out += first ? "\n    {\n        \"user_id\": " : ",\n    {\n        \"user_id\": ";
    first = false;
    jsontext::append_quoted(out, s.user_id);
    out += ",\n        \"date\": ";
    jsontext::append_quoted(out, s.date);
    out += ",\n        \"first_in\": ";
    jsontext::append_quoted(out, s.first_in);
    out += ",\n        \"last_out\": ";
    if (s.last_out) jsontext::append_quoted(out, *s.last_out);
    else out += "null";
    out += "\n    }";
  }
  out += "\n]";
  return out;
}
