#pragma once
// Decoders for the attendance log and the user table as the buffered read delivers them.
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/zk/ZkClient.h"
#include "platform/zk/ZkFrame.h"

namespace zk {

// The records of a dataset (u32 byte count T, then T bytes of records). Throws zk::Error when
// fewer than T bytes arrived; bytes beyond T are ignored.
struct RecordBytes {
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
};
RecordBytes dataset_records(const Bytes& dataset);

// The punches as decoded, before user ids are settled. `numbers[i]` belongs to `records[i]`: the
// terminal's internal user number (40/49/8-byte layouts) or the user's number as stored in the
// 16-byte layout. The 8-byte layout leaves user ids empty.
struct AttendanceLog {
  int record_size = 0;
  std::vector<AttendanceRecord> records;
  std::vector<std::uint32_t> numbers;
  std::size_t invalid_dates = 0;  // records whose time names no real date; left out
};

// Picks the record layout from the byte count and the reported record count (which may be 0 or
// stale) and decodes every record. Throws zk::Error when no known layout fits.
AttendanceLog decode_attendance(const std::uint8_t* records, std::size_t size, std::int32_t reported_count);

struct UserTable {
  std::unordered_map<std::uint32_t, std::string> id_by_uid;
  std::unordered_set<std::string> ids;
};
UserTable decode_users(const std::uint8_t* records, std::size_t size, std::int32_t reported_count);

// True when some punch needs the user table to get its user id text.
bool needs_user_table(const AttendanceLog& log);
std::vector<AttendanceRecord> resolve_user_ids(AttendanceLog&& log, const UserTable& users);

}  // namespace zk
