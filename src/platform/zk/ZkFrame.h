#pragma once
// The packet of the terminal protocol (command, checksum, session id, reply number, data, all
// little-endian) and its TCP framing: 8-byte prefix "PP\x82\x7d" + u32 length, then the packet.
// UDP carries the bare packet, one per datagram.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace zk {

using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t kPrefixSize = 8;
constexpr std::size_t kHeaderSize = 8;
// Largest packet accepted from a peer. A terminal never sends more than one chunk (64 KiB) per
// frame; a direct reply may be larger, but not by orders of magnitude.
constexpr std::uint32_t kMaxPacketSize = 16u * 1024 * 1024;

struct Packet {
  std::uint16_t command = 0;
  std::uint16_t checksum = 0;
  std::uint16_t session = 0;
  std::uint16_t reply = 0;
  Bytes data;
};

std::uint16_t read_u16(const std::uint8_t* p);
std::uint32_t read_u32(const std::uint8_t* p);
void append_u16(Bytes& out, std::uint16_t value);
void append_u32(Bytes& out, std::uint32_t value);

// Ones'-complement checksum over the packet's little-endian words, taking the checksum field
// (bytes 2-3) as zero.
std::uint16_t packet_checksum(const std::uint8_t* packet, std::size_t size);

// One packet (header + data) with its checksum, without the TCP prefix.
Bytes encode_packet(std::uint16_t command, std::uint16_t session, std::uint16_t reply, const std::uint8_t* data,
                    std::size_t size);
Bytes encode_packet(std::uint16_t command, std::uint16_t session, std::uint16_t reply, const Bytes& data = {});
// The TCP prefix of a packet of `packet_size` bytes, appended to `out`.
void append_prefix(Bytes& out, std::size_t packet_size);

// One complete frame (prefix + packet) ready for a single write.
Bytes encode_frame(std::uint16_t command, std::uint16_t session, std::uint16_t reply, const std::uint8_t* data,
                   std::size_t size);
Bytes encode_frame(std::uint16_t command, std::uint16_t session, std::uint16_t reply, const Bytes& data = {});

// The packet behind a prefix; throws zk::Error when shorter than the header.
Packet decode_packet(const std::uint8_t* packet, std::size_t size);
bool checksum_matches(const std::uint8_t* packet, std::size_t size);

// Cuts frames out of a byte stream that arrives in arbitrary pieces.
class FrameReader {
 public:
  explicit FrameReader(std::uint32_t max_packet_size = kMaxPacketSize) : max_packet_size_(max_packet_size) {}
  void append(const std::uint8_t* bytes, std::size_t size);
  // The next complete packet, or nullopt when more bytes are needed. Throws zk::Error on a bad
  // prefix or an impossible length: the stream cannot be trusted after that.
  std::optional<Packet> next();
  // As next(), but also hands out the raw packet bytes (for checksum checks).
  std::optional<Packet> next(bool& checksum_ok);
  // As next(), into `packet` (reusing its data buffer); false when more bytes are needed.
  bool next_into(Packet& packet);
  std::size_t buffered() const { return buffer_.size() - start_; }
  // Bytes still missing for the frame being cut (at least 1).
  std::size_t missing() const;

 private:
  std::optional<Packet> take(bool* checksum_ok);
  const std::uint8_t* complete_packet(std::uint32_t& length);
  Bytes buffer_;
  std::size_t start_ = 0;
  std::uint32_t max_packet_size_;
};

}  // namespace zk
