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
// A layout the user table chooses must name known users at real dates in this share of records.
constexpr double kUsersDecide = 0.5;

// Bytes 2-25 of a 40/49-byte record: text (no control bytes; junk bytes >= 0x80 pass, the text
// decoder reads them as well as it can), then only NULs. Binary records of a smaller layout read
// at a 40-byte step fail here: their method and state bytes are control bytes.
bool plausible_user_id_field(const std::uint8_t* record) {
  std::size_t i = 0;
  while (i < kUserIdSize && record[kUserIdOffset + i] >= 0x20) ++i;
  for (; i < kUserIdSize; ++i)
    if (record[kUserIdOffset + i] != 0) return false;
  return true;
}

bool fits(const std::uint8_t* records, std::size_t size, int layout) {
  if (layout != 40 && layout != 49) return true;
  return plausible_user_id_field(records) && plausible_user_id_field(records + size - static_cast<std::size_t>(layout));
}

// The layout the count names exactly, or 0.
int named_layout(std::size_t size, std::int32_t count) {
  if (count <= 0 || size % static_cast<std::size_t>(count) != 0) return 0;
  const std::size_t named = size / static_cast<std::size_t>(count);
  for (int layout : kLayouts)
    if (static_cast<std::size_t>(layout) == named) return layout;
  return 0;
}

// Layouts in the order to try: the one the count names, then by closeness to the count.
std::vector<int> candidate_layouts(std::size_t size, std::int32_t count) {
  const std::size_t named = static_cast<std::size_t>(named_layout(size, count));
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

bool plausible_time(std::uint32_t packed) { return packed >= kFirstTimeAfter2000 && is_real_date(decode_time(packed)); }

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

std::uint32_t time_of(const std::uint8_t* r, Layout layout) {
  switch (layout.record_size) {
    case 40:
    case 49: return read_u32(r + 27);
    case 16: return read_u32(r + 4);
    default:  // 8: uid, method, time, state — or, on one model, uid, method, state, time
      return read_u32(r + (layout.compact_time_last ? 4 : 3));
  }
}

DecodedLayout decode_with_suspects(const std::uint8_t* records, std::size_t size, Layout layout) {
  DecodedLayout decoded;
  AttendanceLog& log = decoded.log;
  log.record_size = layout.record_size;
  const std::size_t step = static_cast<std::size_t>(layout.record_size);
  log.records.reserve(size / step);
  log.numbers.reserve(size / step);
  for (std::size_t at = 0; at + step <= size; at += step) {
    const std::uint8_t* r = records + at;
    const std::uint32_t packed = time_of(r, layout);
    switch (layout.record_size) {
      case 40:
      case 49: add_punch(decoded, read_u16(r), terminal_text(r + kUserIdOffset, kUserIdSize), packed); break;
      case 16: {
        const std::uint32_t number = read_u32(r);
        add_punch(decoded, number, std::to_string(number), packed);
        break;
      }
      default: add_punch(decoded, read_u16(r), std::string(), packed); break;
    }
  }
  return decoded;
}

// Records whose time names no real date or lies in the year 2000, without decoding the rest.
std::size_t suspect_times(const std::uint8_t* records, std::size_t size, Layout layout) {
  const std::size_t step = static_cast<std::size_t>(layout.record_size);
  std::size_t suspects = 0;
  for (std::size_t at = 0; at + step <= size; at += step)
    if (!plausible_time(time_of(records + at, layout))) ++suspects;
  return suspects;
}

// The 8-byte layout's time position: the usual one unless most of its times are implausible
// and the other position gives fewer.
Layout best_compact_variant(const std::uint8_t* records, std::size_t size) {
  const std::size_t usual = suspect_times(records, size, Layout{8, false});
  if (usual * 2 <= size / 8) return Layout{8, false};
  return Layout{8, suspect_times(records, size, Layout{8, true}) < usual};
}

DecodedLayout decode_best_variant(const std::uint8_t* records, std::size_t size, int record_size) {
  if (record_size != 8) return decode_with_suspects(records, size, Layout{record_size, false});
  return decode_with_suspects(records, size, best_compact_variant(records, size));
}

// Share of records that name a user of the table at a plausible time.
double known_user_share(const std::uint8_t* records, std::size_t size, Layout layout, const UserTable& users) {
  const std::size_t step = static_cast<std::size_t>(layout.record_size);
  std::size_t known = 0;
  for (std::size_t at = 0; at + step <= size; at += step) {
    const std::uint8_t* r = records + at;
    if (!plausible_time(time_of(r, layout))) continue;
    if (layout.record_size == 16) {
      const std::uint32_t number = read_u32(r);
      if (users.ids.count(std::to_string(number)) || users.id_by_uid.count(number)) ++known;
    } else if (users.id_by_uid.count(read_u16(r))) {
      ++known;
    }
  }
  return static_cast<double>(known) / static_cast<double>(size / step);
}

// The layout whose records name known users most often; a near tie goes to the smaller records
// (larger records read at a smaller step would not name users in between).
std::optional<Layout> layout_by_users(const std::uint8_t* records, std::size_t size, std::int32_t count,
                                      const UserTable& users) {
  if (users.id_by_uid.empty()) return std::nullopt;
  std::optional<Layout> best;
  double best_share = 0;
  for (int size_candidate : candidate_layouts(size, count)) {
    for (bool time_last : {false, true}) {
      if (time_last && size_candidate != 8) continue;
      const Layout layout{size_candidate, time_last};
      const double share = known_user_share(records, size, layout, users);
      const bool better = share > best_share + 0.01 ||
                          (best && share > best_share - 0.01 && size_candidate < best->record_size);
      if (share >= kUsersDecide && better) {
        best = layout;
        best_share = share;
      }
    }
  }
  return best;
}

}  // namespace

RecordBytes dataset_records(const Bytes& dataset) {
  if (dataset.size() < 4) throw Error("terminal sent a dataset without its byte count", Failure::malformed);
  const std::uint32_t size = read_u32(dataset.data());
  if (size > dataset.size() - 4) throw Error("terminal sent an incomplete dataset", Failure::malformed);
  return RecordBytes{dataset.data() + 4, size};
}

std::optional<Layout> certain_layout(const std::uint8_t* records, std::size_t size, std::int32_t reported_count) {
  if (size == 0) return Layout{40, false};
  if (const int named = named_layout(size, reported_count)) {
    if (named != 8) return Layout{named, false};
    return best_compact_variant(records, size);
  }
  for (int layout : candidate_layouts(size, reported_count)) {
    if (!fits(records, size, layout)) continue;
    const Layout plain{layout, false};
    if (suspect_times(records, size, plain) == 0) return plain;
    if (layout == 8 && suspect_times(records, size, Layout{8, true}) == 0) return Layout{8, true};
  }
  return std::nullopt;
}

AttendanceLog decode_layout(const std::uint8_t* records, std::size_t size, Layout layout) {
  if (size == 0) return AttendanceLog{};
  return std::move(decode_with_suspects(records, size, layout).log);
}

AttendanceLog decode_attendance(const std::uint8_t* records, std::size_t size, std::int32_t reported_count,
                                const UserTable* users) {
  if (size == 0) return AttendanceLog{};
  if (const std::optional<Layout> certain = certain_layout(records, size, reported_count))
    return decode_layout(records, size, *certain);
  if (users) {
    if (const std::optional<Layout> by_users = layout_by_users(records, size, reported_count, *users))
      return decode_layout(records, size, *by_users);
  }
  // Nothing decides: the layout whose records fit and whose times are most often plausible.
  std::optional<AttendanceLog> best;
  double best_suspect_share = 2.0;
  for (int layout : candidate_layouts(size, reported_count)) {
    if (!fits(records, size, layout)) continue;
    DecodedLayout decoded = decode_best_variant(records, size, layout);
    const double share = static_cast<double>(decoded.suspect_times) /
                         static_cast<double>(size / static_cast<std::size_t>(layout));
    if (share < best_suspect_share) {
      best_suspect_share = share;
      best = std::move(decoded.log);
    }
  }
  if (best) return std::move(*best);
  throw Error("unknown attendance format (" + std::to_string(size) + " bytes, " + std::to_string(reported_count) +
                  " records reported)",
              Failure::malformed);
}

int likely_record_size(std::size_t size, std::int32_t reported_count) {
  const std::vector<int> order = candidate_layouts(size, reported_count);
  return order.empty() ? 40 : order.front();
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
  if (step == 0) throw Error("unknown user table format (" + std::to_string(size) + " bytes)", Failure::malformed);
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
  return std::any_of(log.records.begin(), log.records.end(),
                     [](const AttendanceRecord& r) { return r.user_id.empty(); });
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
