#pragma once
// Which address texts are worth an echo, and their IPv4 address.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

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

// resolve_ipv4 of each text, in order. Dotted-decimal texts are read on the spot; host names are
// looked up on up to kParallelLookups threads at once, so that a slow name server costs its
// time-out once, not once per name.
inline constexpr std::size_t kParallelLookups = 32;
std::vector<std::optional<Ipv4Address>> resolve_all_ipv4(const std::vector<std::string>& texts);

// A dotted-decimal IPv4 address (four octets 0-255 of one to three digits); nullopt otherwise.
std::optional<Ipv4Address> dotted_ipv4(const std::string& text);

// Dotted-quad form of an address.
std::string numeric_text(Ipv4Address address);

}  // namespace icmp
