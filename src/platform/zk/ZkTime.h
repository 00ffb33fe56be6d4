#pragma once
// The terminal's packed clock value: seconds on a calendar of 12 months of 31 days from 2000.
#include <cstdint>

#include "platform/zk/ZkClient.h"

namespace zk {

Timestamp decode_time(std::uint32_t packed);
std::uint32_t encode_time(const Timestamp& time);
// True when the fields name a real date and time (no 30 February).
bool is_real_date(const Timestamp& time);

}  // namespace zk
