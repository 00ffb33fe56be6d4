// Terminal bytes cut into frames in pieces of fuzzer-chosen sizes, each packet then read as an
// option reply, a counts table and a buffer descriptor.
#include <cstddef>
#include <cstdint>

#include "platform/zk/ZkClient.h"
#include "platform/zk/ZkFrame.h"
#include "platform/zk/ZkReplies.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::size_t piece = data[0] % 64 + 1;
  data += 1;
  size -= 1;
  zk::FrameReader reader(1u << 20);
  try {
    for (std::size_t at = 0; at < size; at += piece) {
      reader.append(data + at, std::min(piece, size - at));
      zk::Packet packet;
      while (reader.next_into(packet)) {
        (void)zk::option_value(packet.data);
        (void)zk::decode_record_counts(packet.data);
        try {
          (void)zk::decode_buffer_descriptor(packet.data);
        } catch (const zk::Error&) {
        }
        (void)reader.missing();
      }
    }
  } catch (const zk::Error&) {
  }
  return 0;
}
