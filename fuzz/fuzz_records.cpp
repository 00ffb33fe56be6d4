// A dataset (u32 byte count + records) with a fuzzer-chosen reported count, decoded as the
// attendance log and as the user table, user ids then resolved.
#include <cstddef>
#include <cstdint>

#include "platform/zk/ZkClient.h"
#include "platform/zk/ZkFrame.h"
#include "platform/zk/ZkRecords.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  const auto count = static_cast<std::int32_t>(zk::read_u32(data));
  const zk::Bytes dataset(data + 4, data + size);
  try {
    const zk::RecordBytes records = zk::dataset_records(dataset);
    zk::UserTable users;
    try {
      users = zk::decode_users(records.data, records.size, count % 100);
    } catch (const zk::Error&) {
    }
    // With and without the user table as a judge of the layout.
    zk::AttendanceLog log = zk::decode_attendance(records.data, records.size, count, count % 2 ? &users : nullptr);
    (void)zk::needs_user_table(log);
    const auto resolved = zk::resolve_user_ids(std::move(log), users);
    (void)resolved.size();
  } catch (const zk::Error&) {
  }
  return 0;
}
