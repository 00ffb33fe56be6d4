#pragma once
// The attendance log and user table of a simulated terminal, laid out as it sends them (u32 byte
// count, then the records). Built once; sessions share them read-only.
#include <cstdint>
#include <memory>
#include <vector>

#include "SimPunches.h"
#include "platform/zk/ZkFrame.h"

struct SimTables {
  std::shared_ptr<const zk::Bytes> attendance;
  std::shared_ptr<const zk::Bytes> users;
  std::int32_t attendance_count = 0;
  std::int32_t user_count = 0;
};

// Users get internal numbers 1, 2, ... in order of their first punch. The 16-byte layout stores
// the user id as a number where it is one, else the internal number.
SimTables build_tables(const std::vector<SimPunch>& punches, int record_size);
