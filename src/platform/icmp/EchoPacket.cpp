/*
 * Builds echo requests and reads the ICMP header of received packets. Both go through helpers that
 * handle 16-bit fields byte by byte, high byte first, so host byte order and alignment do not
 * matter. The reader checks only sizes and leaves judging type, code and identifier to its caller.
 */
#include "platform/icmp/EchoPacket.h"

#include <cstring>

namespace icmp {
namespace {

constexpr char kPayload[] = "zorvik-echo-0123";  // 16 bytes, makes our requests recognisable

void put16(std::uint8_t* at, std::uint16_t value) {
  at[0] = static_cast<std::uint8_t>(value >> 8);
  at[1] = static_cast<std::uint8_t>(value & 0xff);
}

std::uint16_t get16(const std::uint8_t* at) { return static_cast<std::uint16_t>((at[0] << 8) | at[1]); }

}  // namespace

std::uint16_t internet_checksum(const std::uint8_t* data, std::size_t size) {
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i + 1 < size; i += 2) sum += get16(data + i);
  // An odd last byte counts as the high half of a word: 0xab adds 0xab00.
  if (size % 2 == 1) sum += static_cast<std::uint32_t>(data[size - 1]) << 8;
  while (sum >> 16) sum = (sum & 0xffff) + (sum >> 16);
  return static_cast<std::uint16_t>(~sum);
}

std::vector<std::uint8_t> echo_request(std::uint16_t identifier, std::uint16_t sequence) {
  const std::size_t payload_size = sizeof kPayload - 1;
  std::vector<std::uint8_t> packet(8 + payload_size, 0);
  packet[0] = kEchoRequest;
  packet[1] = 0;
  put16(&packet[4], identifier);
  put16(&packet[6], sequence);
  std::memcpy(&packet[8], kPayload, payload_size);
  // Must come last: the sum covers all other fields, with the checksum field itself still zero.
  put16(&packet[2], internet_checksum(packet.data(), packet.size()));
  return packet;
}

std::optional<IcmpHeader> read_icmp_header(const std::uint8_t* data, std::size_t size, bool with_ip_header) {
  std::size_t offset = 0;
  if (with_ip_header) {
    if (size < 20) return std::nullopt;
    // The low four bits count 32-bit words: 0x45 gives 5 * 4 = 20 bytes.
    offset = static_cast<std::size_t>(data[0] & 0x0f) * 4;
    if (offset < 20) return std::nullopt;
  }
  if (size < offset + 8) return std::nullopt;
  const std::uint8_t* icmp = data + offset;
  return IcmpHeader{icmp[0], icmp[1], get16(icmp + 4), get16(icmp + 6)};
}

}  // namespace icmp
