#pragma once
// A punch's time in eight bytes, and its text in the stored and transmitted pattern
// "%Y-%m-%d %H:%M:%S". Every punch of every terminal is held in this form while a cycle runs.
#include <compare>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/zk/ZkClient.h"

struct PunchTime {
  std::int16_t year = 0;
  std::uint8_t month = 0, day = 0, hour = 0, minute = 0, second = 0;

  // Member order is the order of time, and for the values a terminal can encode (years 2000 to
  // 2136) also the order of the texts.
  auto operator<=>(const PunchTime&) const = default;
  bool operator==(const PunchTime&) const = default;

  // The date part as one number, for grouping a user's punches by day.
  std::uint32_t date_key() const {
    return static_cast<std::uint32_t>(static_cast<std::uint16_t>(year)) << 16 | static_cast<std::uint32_t>(month) << 8 |
           day;
  }
};

// Fields as the terminal client decoded them; a field outside the compact range is cut to it.
PunchTime punch_time(const zk::Timestamp& time);
zk::Timestamp timestamp_of(PunchTime time);

// Appends the time's text (19 characters for a four-digit year), as format_timestamp writes it.
void append_punch_time(std::string& out, PunchTime time);
std::string punch_time_text(PunchTime time);
// The text before its space: "YYYY-MM-DD".
void append_punch_date(std::string& out, PunchTime time);

// Reads a text of the pattern's shape ("dddd-dd-dd dd:dd:dd") without a calendar check, so that a
// time a terminal gave, garbage included, reads back as it was written; nullopt for other shapes.
std::optional<PunchTime> read_punch_time(const std::string& text);
