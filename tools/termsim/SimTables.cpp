/*
 * Lays the punch log and the user list out as two byte blocks, a little-endian u32 byte count
 * followed by fixed-size records. Both blocks start zero-filled, so the encoders write just the
 * fields they know and leave the rest as zero padding.
 */
#include "SimTables.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "platform/zk/ZkTime.h"

namespace {

void put_u16(std::uint8_t* at, std::uint16_t v) {
  at[0] = static_cast<std::uint8_t>(v);
  at[1] = static_cast<std::uint8_t>(v >> 8);
}

void put_u32(std::uint8_t* at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// The whole id must parse as a number that fits 32 bits: "007" gives 7, while "12a", an empty id
// or "4294967296" gives the uid.
std::uint32_t stored_number(const std::string& user_id, std::uint16_t uid) {
  std::uint32_t value = 0;
  const auto [end, error] = std::from_chars(user_id.data(), user_id.data() + user_id.size(), value);
  return error == std::errc() && end == user_id.data() + user_id.size() ? value : uid;
}

void encode_record(std::uint8_t* r, int size, const SimStoredPunch& stored) {
  const SimPunch& punch = stored.punch;
  const std::uint32_t time = zk::encode_time(punch.time);
  const std::uint8_t method = 1;
  // Both sizes share these offsets. The id is cut at 24 bytes, filling 2 to 25 just short of the
  // method byte, so an id of full length has no terminating zero.
  if (size == 40 || size == 49) {
    put_u16(r, stored.uid);
    std::memcpy(r + 2, punch.user_id.data(), std::min<std::size_t>(punch.user_id.size(), 24));
    r[26] = method;
    put_u32(r + 27, time);
    r[31] = stored.state;
  } else if (size == 16) {
    put_u32(r, stored_number(punch.user_id, stored.uid));
    put_u32(r + 4, time);
    r[8] = stored.state;
    r[9] = method;
  } else {
    // Any other size lands here and needs at least 8 bytes, since the state goes to r[7].
    put_u16(r, stored.uid);
    r[2] = method;
    put_u32(r + 3, time);
    r[7] = stored.state;
  }
}

}  // namespace

SimTables build_tables(const std::deque<SimStoredPunch>& punches, const std::vector<std::string>& user_ids,
                       int record_size, std::int32_t attendance_capacity) {
  const std::size_t step = static_cast<std::size_t>(record_size);
  auto attendance = std::make_shared<zk::Bytes>(4 + punches.size() * step, 0);
  // The count leaves out its own 4 bytes: three 40-byte records give a 124-byte block that starts
  // with 120.
  put_u32(attendance->data(), static_cast<std::uint32_t>(punches.size() * step));
  for (std::size_t i = 0; i < punches.size(); ++i)
    encode_record(attendance->data() + 4 + i * step, record_size, punches[i]);

  constexpr std::size_t kUserSize = 72;
  auto users = std::make_shared<zk::Bytes>(4 + user_ids.size() * kUserSize, 0);
  put_u32(users->data(), static_cast<std::uint32_t>(user_ids.size() * kUserSize));
  for (std::size_t i = 0; i < user_ids.size(); ++i) {
    std::uint8_t* r = users->data() + 4 + i * kUserSize;
    put_u16(r, static_cast<std::uint16_t>(i + 1));
    r[39] = 1;  // group
    const std::string& id = user_ids[i];
    std::memcpy(r + 48, id.data(), std::min<std::size_t>(id.size(), 24));
  }

  SimTables tables;
  tables.attendance = std::move(attendance);
  tables.users = std::move(users);
  tables.attendance_count = static_cast<std::int32_t>(punches.size());
  tables.attendance_capacity = attendance_capacity;
  tables.user_count = static_cast<std::int32_t>(user_ids.size());
  return tables;
}
