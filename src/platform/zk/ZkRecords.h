#pragma once
// Decoders for the attendance log and the user table as the buffered read delivers them.
#include <cstddef>
#include <cstdint>
#include <optional>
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

struct UserTable {
  std::unordered_map<std::uint32_t, std::string> id_by_uid;
  std::unordered_set<std::string> ids;
};
UserTable decode_users(const std::uint8_t* records, std::size_t size, std::int32_t reported_count);

// A record layout: the record size, and for 8-byte records whether the time comes last.
struct Layout {
  int record_size = 0;
  bool compact_time_last = false;
};

// The layout that is certain without the user table: the one the reported count names exactly
// (T / count is a known size), else one that decodes cleanly (user-id fields of the first and
// last record that are text, junk bytes >= 0x80 allowed, then NULs; real dates after 2000 in
// every record). nullopt when only the user table can tell.
std::optional<Layout> certain_layout(const std::uint8_t* records, std::size_t size, std::int32_t reported_count);

// Picks the record layout and decodes every record: the reported count first, then a clean
// decode, then the user table (when given: the layout whose records name known users), then the
// layout with the fewest implausible times. Text fields decode what they can. Throws zk::Error
// when no known layout fits.
AttendanceLog decode_attendance(const std::uint8_t* records, std::size_t size, std::int32_t reported_count,
                                const UserTable* users = nullptr);
AttendanceLog decode_layout(const std::uint8_t* records, std::size_t size, Layout layout);

// The record size a log of `size` bytes most likely has, judged from the sizes alone (for
// progress while the log is still arriving); 40 when nothing divides.
int likely_record_size(std::size_t size, std::int32_t reported_count);

// True when some punch needs the user table to get its user id text.
bool needs_user_table(const AttendanceLog& log);
std::vector<AttendanceRecord> resolve_user_ids(AttendanceLog&& log, const UserTable& users);

}  // namespace zk
