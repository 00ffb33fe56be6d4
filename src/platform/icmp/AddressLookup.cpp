// resolve_ipv4 of AddressText.h on POSIX systems.
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include "platform/icmp/AddressText.h"

namespace icmp {

std::optional<Ipv4Address> resolve_ipv4(const std::string& text) {
  if (!is_address_text(text)) return std::nullopt;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  // Naming one socket type keeps getaddrinfo from listing the same address once per type.
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(text.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) return std::nullopt;
  // s_addr is already in network order, so it is copied unswapped, and before freeaddrinfo
  // releases the list it lies in.
  const Ipv4Address address{reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr.s_addr};
  freeaddrinfo(found);
  return address;
}

}  // namespace icmp
