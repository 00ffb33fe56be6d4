// resolve_ipv4 of AddressText.h on Windows (Winsock).
// winsock2.h before ws2tcpip.h
// clang-format off
#include <winsock2.h>
#include <ws2tcpip.h>
// clang-format on

#include "platform/icmp/AddressText.h"
#include "platform/winsock/Winsock.h"

namespace icmp {

std::optional<Ipv4Address> resolve_ipv4(const std::string& text) {
  if (!is_address_text(text)) return std::nullopt;
  winsock::ensure_started();
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(text.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) return std::nullopt;
  const Ipv4Address address{reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr.S_un.S_addr};
  freeaddrinfo(found);
  return address;
}

}  // namespace icmp
