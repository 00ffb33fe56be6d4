#include "platform/icmp/AddressText.h"

#include <algorithm>
#include <cstring>

namespace icmp {

bool is_address_text(const std::string& text) {
  if (text.empty() || text.front() == '-') return false;
  return std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
           c == ':';
  });
}

std::string numeric_text(Ipv4Address address) {
  unsigned char bytes[4];
  std::memcpy(bytes, &address.network_order, sizeof bytes);
  return std::to_string(bytes[0]) + '.' + std::to_string(bytes[1]) + '.' + std::to_string(bytes[2]) + '.' +
         std::to_string(bytes[3]);
}

}  // namespace icmp
