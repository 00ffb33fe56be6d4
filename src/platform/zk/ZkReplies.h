#pragma once
// Decoders for the small replies: option values, the record-count table, the buffer descriptor.
#include <cstdint>
#include <optional>
#include <string>

#include "platform/zk/ZkFrame.h"

namespace zk {

// Terminal text up to the first NUL, as UTF-8 (bytes that are not valid UTF-8 are read as
// Latin-1).
std::string terminal_text(const std::uint8_t* bytes, std::size_t size);

// "name=value\0" → value with trailing spaces/CR/LF cut; nullopt when there is no '='.
std::optional<std::string> option_value(const Bytes& data);

struct RecordCounts {
  std::int32_t users = 0;
  std::int32_t attendance = 0;
};
// Zero counts when the table is too short to hold them.
RecordCounts decode_record_counts(const Bytes& data);

struct BufferDescriptor {
  std::uint8_t compression = 0;
  std::uint32_t size = 0;
};
// Throws zk::Error when the reply is too short to be a descriptor.
BufferDescriptor decode_buffer_descriptor(const Bytes& data);

}  // namespace zk
