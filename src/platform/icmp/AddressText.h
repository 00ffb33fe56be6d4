#pragma once
// Which address texts are worth an echo, and their IPv4 address.
#include <cstdint>
#include <optional>
#include <string>

namespace icmp {

// An IPv4 address in network byte order, as the system's socket and echo calls take it.
struct Ipv4Address {
  std::uint32_t network_order = 0;
  friend bool operator==(const Ipv4Address&, const Ipv4Address&) = default;
};

// An IP address or host name: letters, digits, '.', '-', ':' only, not empty, not starting with
// '-'. Texts with spaces or line breaks are refused as they are, never trimmed.
bool is_address_text(const std::string& text);

// The IPv4 address of an address text (numeric or resolved by name); nullopt when the text is
// refused by is_address_text or does not resolve.
std::optional<Ipv4Address> resolve_ipv4(const std::string& text);

// Dotted-quad form of an address.
std::string numeric_text(Ipv4Address address);

}  // namespace icmp
