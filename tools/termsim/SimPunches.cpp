/*
 * Supplies punches, either parsed from a text file or made up from a seed. Loading takes a file
 * whole or throws at the first bad line, after checking the fields against a calendar where every
 * month has 31 days. Generating turns day numbers into real dates, draws the times from a seeded
 * generator and sorts them within the day, so equal plans give equal lists.
 */
#include "SimPunches.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <stdexcept>

namespace {

// Civil date from a day count since 1970-01-01 (proleptic Gregorian).
zk::Timestamp date_from_days(long days) {
  // Counting from 0000-03-01 puts the leap day at the end of the year. For 19723 the shifted count
  // is 739191: era 5, day 8706 of the era, year 23, day 306 of that year and mp 10, which comes
  // out as 2024-01-01.
  days += 719468;
  const long era = (days >= 0 ? days : days - 146096) / 146097;
  const long doe = days - era * 146097;
  const long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const long mp = (5 * doy + 2) / 153;
  zk::Timestamp t;
  t.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  t.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  t.year = static_cast<int>(yoe + era * 400 + (t.month <= 2 ? 1 : 0));
  return t;
}

// SplitMix64: the state moves on by a fixed step and the result is a mix of it, so a seed of 0
// works too.
std::uint64_t next_random(std::uint64_t& state) {
  std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// Dates as a terminal can hold them: any day 1-31 of any month (its clock packs every month as 31
// days), from 2000-01-01 00:00:00 up to the largest packed value, 2133-08-18 06:28:15.
bool on_terminal_calendar(const zk::Timestamp& t) {
  if (t.year < 2000 || t.year > 2133 || t.month < 1 || t.month > 12 || t.day < 1 || t.day > 31 || t.hour < 0 ||
      t.hour > 23 || t.minute < 0 || t.minute > 59 || t.second < 0 || t.second > 59)
    return false;
  // The range checks above keep these unsigned differences from wrapping. The largest date gives
  // 1603 months, 49710 days and 4294944000 + 23295 = 4294967295 seconds, exactly UINT32_MAX; one
  // second more is refused.
  const std::uint64_t days = (static_cast<std::uint64_t>(t.year - 2000) * 12 +
                              static_cast<std::uint64_t>(t.month - 1)) *
                                 31 +
                             static_cast<std::uint64_t>(t.day - 1);
  return days * 86400 + static_cast<std::uint64_t>(t.hour * 3600 + t.minute * 60 + t.second) <= UINT32_MAX;
}

bool parse_line(const std::string& line, SimPunch& punch) {
  const auto comma = line.find(',');
  // The id must be 1 to 24 characters long.
  if (comma == std::string::npos || comma == 0 || comma > 24) return false;
  punch.user_id = line.substr(0, comma);
  zk::Timestamp& t = punch.time;
  // Catches text after the seconds: sscanf then reports 7 fields and the line is refused.
  char tail = 0;
  const int fields = std::sscanf(line.c_str() + comma + 1, "%4d-%2d-%2d %2d:%2d:%2d%c", &t.year, &t.month, &t.day,
                                 &t.hour, &t.minute, &t.second, &tail);
  return fields == 6 && on_terminal_calendar(t);
}

}  // namespace

std::vector<SimPunch> load_punches(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::vector<SimPunch> punches;
  std::string line;
  // Blank lines are counted too, so the number in the error matches the file.
  for (int number = 1; std::getline(in, line); ++number) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    SimPunch punch;
    if (!parse_line(line, punch))
      throw std::runtime_error(path + ":" + std::to_string(number) + ": not a punch: " + line);
    punches.push_back(std::move(punch));
  }
  return punches;
}

std::vector<SimPunch> generate_punches(const PunchPlan& plan) {
  constexpr long k2024 = 19723;  // 2024-01-01 in days since 1970
  std::uint64_t state = plan.seed;
  std::vector<SimPunch> punches;
  punches.reserve(static_cast<std::size_t>(plan.users) * plan.days * plan.punches_per_day);
  // Splits 06:00 to 18:00 into equal slots: 4 punches a day give 10800 seconds each, starting at
  // 06:00, 09:00, 12:00 and 15:00.
  const int spacing = plan.punches_per_day > 0 ? 12 * 3600 / plan.punches_per_day : 0;
  for (int day = 0; day < plan.days; ++day) {
    const zk::Timestamp date = date_from_days(k2024 + day);
    std::vector<std::pair<int, int>> seconds_and_user;
    for (int user = 0; user < plan.users; ++user)
      for (int k = 0; k < plan.punches_per_day; ++k)
        seconds_and_user.emplace_back(6 * 3600 + k * spacing + static_cast<int>(next_random(state) % spacing), user);
    // The draws come user by user; sorting the pairs orders them by time, then by user number.
    std::stable_sort(seconds_and_user.begin(), seconds_and_user.end());
    for (const auto& [seconds, user] : seconds_and_user) {
      zk::Timestamp t = date;
      t.hour = seconds / 3600;
      t.minute = seconds / 60 % 60;
      t.second = seconds % 60;
      punches.push_back(SimPunch{std::to_string(1001 + user), t});
    }
  }
  return punches;
}
