#pragma once
// The attendance log and user table of a simulated terminal, laid out as it sends them (u32 byte
// count, then the records). One snapshot of the log; sessions share it read-only.
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "SimPunches.h"
#include "platform/zk/ZkFrame.h"

// A punch as the log keeps it: the user's internal number and the attendance state it was
// given when it was recorded.
struct SimStoredPunch {
  SimPunch punch;
  std::uint16_t uid = 0;
  std::uint8_t state = 0;
};

struct SimTables {
  std::shared_ptr<const zk::Bytes> attendance;
  std::shared_ptr<const zk::Bytes> users;
  std::int32_t attendance_count = 0;
  std::int32_t attendance_capacity = 0;
  std::int32_t user_count = 0;
};

// `user_ids[k]` is the user with internal number k + 1. The 16-byte layout stores the user id as
// a number where it is one, else the internal number.
SimTables build_tables(const std::deque<SimStoredPunch>& punches, const std::vector<std::string>& user_ids,
                       int record_size, std::int32_t attendance_capacity);
