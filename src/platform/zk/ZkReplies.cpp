/*
 * Turns raw reply bytes into text, counts and a buffer size without keeping any state. Text is cut
 * at the first NUL and checked as UTF-8, and option values go through that same step before being
 * split at the equals sign. A short count table yields zeros, while a short descriptor throws.
 */
#include "platform/zk/ZkReplies.h"

#include <algorithm>
#include <cstring>

#include "platform/zk/ZkClient.h"

namespace zk {
namespace {

// Strict check: overlong forms, surrogates and values above 0x10FFFF fail too.
bool valid_utf8(const std::uint8_t* s, std::size_t n) {
  std::size_t i = 0;
  while (i < n) {
    const std::uint8_t c = s[i];
    std::size_t extra = 0;
    std::uint32_t min = 0;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      extra = 1, min = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
      extra = 2, min = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
      extra = 3, min = 0x10000;
    } else {
      return false;
    }
    // A sequence cut off by the end of the field fails, which sends the whole text down the
    // Latin-1 path.
    if (i + extra >= n) return false;
    // The mask keeps the payload bits of the lead byte. E2 82 AC has extra 2, so mask 0x0F gives
    // 2, then 0x82, then 0x20AC.
    std::uint32_t cp = c & (0x3F >> extra);
    for (std::size_t k = 1; k <= extra; ++k) {
      if ((s[i + k] & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (s[i + k] & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += extra + 1;
  }
  return true;
}

}  // namespace

std::string terminal_text(const std::uint8_t* bytes, std::size_t size) {
  // Returns before memchr, since an empty vector may hand over a null pointer.
  if (size == 0) return std::string();
  const auto* end = static_cast<const std::uint8_t*>(std::memchr(bytes, 0, size));
  const std::size_t length = end ? static_cast<std::size_t>(end - bytes) : size;
  if (valid_utf8(bytes, length)) return std::string(reinterpret_cast<const char*>(bytes), length);
  std::string latin1;
  latin1.reserve(length * 2);
  for (std::size_t i = 0; i < length; ++i) {
    const std::uint8_t c = bytes[i];
    if (c < 0x80) {
      latin1.push_back(static_cast<char>(c));
    } else {
      // Latin-1 0xE9 becomes C3 A9.
      latin1.push_back(static_cast<char>(0xC0 | (c >> 6)));
      latin1.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return latin1;
}

std::optional<std::string> option_value(const Bytes& data) {
  const std::string text = terminal_text(data.data(), data.size());
  const auto equals = text.find('=');
  if (equals == std::string::npos) return std::nullopt;
  std::string value = text.substr(equals + 1);
  while (!value.empty() && (value.back() == ' ' || value.back() == '\r' || value.back() == '\n')) value.pop_back();
  return value;
}

RecordCounts decode_record_counts(const Bytes& data) {
  RecordCounts counts;
  // The last field read covers bytes 32 to 35.
  if (data.size() < 36) return counts;
  counts.users = static_cast<std::int32_t>(read_u32(data.data() + 16));
  counts.attendance = static_cast<std::int32_t>(read_u32(data.data() + 32));
  return counts;
}

BufferDescriptor decode_buffer_descriptor(const Bytes& data) {
  if (data.size() < 9) throw Error("terminal sent a short buffer descriptor", Failure::malformed);
  BufferDescriptor descriptor;
  descriptor.compression = data[0];
  descriptor.size = read_u32(data.data() + 1);
  return descriptor;
}

}  // namespace zk
