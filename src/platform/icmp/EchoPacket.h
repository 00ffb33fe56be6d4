#pragma once
// ICMP echo packets: the request we send and the check of what comes back.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace icmp {

inline constexpr std::uint8_t kEchoReply = 0;
inline constexpr std::uint8_t kEchoRequest = 8;

struct IcmpHeader {
  std::uint8_t type = 0;
  std::uint8_t code = 0;
  std::uint16_t identifier = 0;  // host byte order
  std::uint16_t sequence = 0;    // host byte order
};

// Echo request with a small payload and its checksum filled in.
std::vector<std::uint8_t> echo_request(std::uint16_t identifier, std::uint16_t sequence);

// The ICMP header of a received packet. Raw sockets deliver the IP header in front of it
// (`with_ip_header`), datagram sockets deliver the ICMP message alone. nullopt when too short.
std::optional<IcmpHeader> read_icmp_header(const std::uint8_t* data, std::size_t size, bool with_ip_header);

// The Internet checksum (RFC 1071) over `size` bytes.
std::uint16_t internet_checksum(const std::uint8_t* data, std::size_t size);

}  // namespace icmp
