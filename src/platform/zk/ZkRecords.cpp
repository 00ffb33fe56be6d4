#include "platform/zk/ZkRecords.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <optional>

#include "platform/zk/ZkReplies.h"
#include "platform/zk/ZkTime.h"

namespace zk {
namespace {

constexpr std::array<int, 4> kLayouts = {40, 49, 16, 8};
constexpr std::size_t kUserIdOffset = 2;
constexpr std::size_t kUserIdSize = 24;

// Bytes 2-25 of a 40/49-byte record: printable ASCII, then only NULs.
bool plausible_user_id_field(const std::uint8_t* record) {
  std::size_t i = 0;
  while (i < kUserIdSize && record[kUserIdOffset + i] >= 0x20 && record[kUserIdOffset + i] < 0x7F) ++i;
  for (; i < kUserIdSize; ++i)
    if (record[kUserIdOffset + i] != 0) return false;
  return true;
}

bool fits(const std::uint8_t* records, std::size_t size, int layout) {
  if (layout != 40 && layout != 49) return true;
  return plausible_user_id_field(records) && plausible_user_id_field(records + size - static_cast<std::size_t>(layout));
}

// Layouts in the order to try: the one the count names, then by closeness to the count.
std::vector<int> candidate_layouts(std::size_t size, std::int32_t count) {
  const bool counted = count > 0 && size % static_cast<std::size_t>(count) == 0;
  const std::size_t named = counted ? size / static_cast<std::size_t>(count) : 0;
  const auto rank = [&](int layout) -> std::int64_t {
    if (static_cast<std::size_t>(layout) == named) return -1;
    if (count <= 0) return 0;
    return std::llabs(static_cast<std::int64_t>(size / static_cast<std::size_t>(layout)) - count);
  };
  std::vector<int> order;
  order.reserve(kLayouts.size());
  for (int layout : kLayouts)
    if (size % static_cast<std::size_t>(layout) == 0) order.push_back(layout);
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return rank(a) < rank(b); });
  return order;
}

// Times of the year 2000 come from cleared clocks, zero-filled records or a wrong layout.
constexpr std::uint32_t kFirstTimeAfter2000 = 12u * 31 * 86400;

struct DecodedLayout {
  AttendanceLog log;
  std::size_t suspect_times = 0;  // no real date, or in the year 2000
};

void add_punch(DecodedLayout& decoded, std::uint32_t number, std::string user_id, std::uint32_t packed) {
  AttendanceLog& log = decoded.log;
  const Timestamp time = decode_time(packed);
  const bool real = is_real_date(time);
  if (!real || packed < kFirstTimeAfter2000) ++decoded.suspect_times;
  if (!real) {
    ++log.invalid_dates;
    return;
  }
  log.records.push_back(AttendanceRecord{std::move(user_id), time});
  log.numbers.push_back(number);
}

DecodedLayout decode_layout(const std::uint8_t* records, std::size_t size, int layout, bool compact_time_last) {
  DecodedLayout decoded;
  AttendanceLog& log = decoded.log;
  log.record_size = layout;
  const std::size_t step = static_cast<std::size_t>(layout);
  log.records.reserve(size / step);
  log.numbers.reserve(size / step);
  for (std::size_t at = 0; at + step <= size; at += step) {
    const std::uint8_t* r = records + at;
    switch (layout) {
      case 40:
      case 49:
        add_punch(decoded, read_u16(r), terminal_text(r + kUserIdOffset, kUserIdSize), read_u32(r + 27));
        break;
      case 16: {
        const std::uint32_t number = read_u32(r);
        add_punch(decoded, number, std::to_string(number), read_u32(r + 4));
        break;
      }
      default:  // 8: uid, method, time, state — or, on one model, uid, method, state, time
        add_punch(decoded, read_u16(r), std::string(), read_u32(r + (compact_time_last ? 4 : 3)));
        break;
    }
  }
  return decoded;
}

}  // namespace

RecordBytes dataset_records(const Bytes& dataset) {
  if (dataset.size() < 4) throw Error("terminal sent a dataset without its byte count");
  const std::uint32_t size = read_u32(dataset.data());
  if (size > dataset.size() - 4) throw Error("terminal sent an incomplete dataset");
  return RecordBytes{dataset.data() + 4, size};
}

AttendanceLog decode_attendance(const std::uint8_t* records, std::size_t size, std::int32_t reported_count) {
  if (size == 0) return AttendanceLog{};
  // Without a usable count several layouts can divide the size; the right one decodes to real,
  // recent dates, a wrong one mostly does not.
  std::optional<AttendanceLog> best;
  double best_suspect_share = 2.0;
  for (int layout : candidate_layouts(size, reported_count)) {
    if (!fits(records, size, layout)) continue;
    DecodedLayout decoded = decode_layout(records, size, layout, false);
    if (layout == 8 && decoded.suspect_times * 2 > size / 8) {
      DecodedLayout variant = decode_layout(records, size, layout, true);
      if (variant.suspect_times < decoded.suspect_times) decoded = std::move(variant);
    }
    if (decoded.suspect_times == 0) return std::move(decoded.log);
    const double share = static_cast<double>(decoded.suspect_times) / static_cast<double>(size / static_cast<std::size_t>(layout));
    if (share < best_suspect_share) {
      best_suspect_share = share;
      best = std::move(decoded.log);
    }
  }
  if (best) return std::move(*best);
  throw Error("unknown attendance format (" + std::to_string(size) + " bytes, " + std::to_string(reported_count) +
              " records reported)");
}

UserTable decode_users(const std::uint8_t* records, std::size_t size, std::int32_t reported_count) {
  UserTable table;
  if (size == 0) return table;
  std::size_t step = 0;
  if (reported_count > 0 && size % static_cast<std::size_t>(reported_count) == 0) {
    const std::size_t named = size / static_cast<std::size_t>(reported_count);
    if (named == 72 || named == 28) step = named;
  }
  if (step == 0) step = size % 72 == 0 ? 72 : size % 28 == 0 ? 28 : 0;
  if (step == 0) throw Error("unknown user table format (" + std::to_string(size) + " bytes)");
  for (std::size_t at = 0; at + step <= size; at += step) {
    const std::uint8_t* r = records + at;
    std::string id = step == 72 ? terminal_text(r + 48, 24) : std::to_string(read_u32(r + 24));
    table.ids.insert(id);
    table.id_by_uid.emplace(read_u16(r), std::move(id));
  }
  return table;
}

bool needs_user_table(const AttendanceLog& log) {
  if (log.record_size == 8 || log.record_size == 16) return !log.records.empty();
  return std::any_of(log.records.begin(), log.records.end(), [](const AttendanceRecord& r) { return r.user_id.empty(); });
}

std::vector<AttendanceRecord> resolve_user_ids(AttendanceLog&& log, const UserTable& users) {
  for (std::size_t i = 0; i < log.records.size(); ++i) {
    std::string& user_id = log.records[i].user_id;
    if (log.record_size != 16 && !user_id.empty()) continue;
    const auto by_uid = users.id_by_uid.find(log.numbers[i]);
    if (log.record_size == 16) {
      // The stored number is the user id; some units store the internal number instead.
      if (by_uid != users.id_by_uid.end() && !users.ids.count(user_id)) user_id = by_uid->second;
    } else {
      user_id = by_uid != users.id_by_uid.end() ? by_uid->second : std::to_string(log.numbers[i]);
    }
  }
  return std::move(log.records);
}

}  // namespace zk
