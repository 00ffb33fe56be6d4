/*
 * Screens address texts, reads the dotted-decimal ones itself and hands the names to resolve_ipv4
 * on a bounded set of threads. resolve_all_ipv4 first settles the numeric texts and collects the
 * indices of the names, then lets workers claim those from a shared counter. Octets move to and
 * from network_order as bytes in memory, so host byte order does not matter.
 */
#include "platform/icmp/AddressText.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>

namespace icmp {

bool is_address_text(const std::string& text) {
  if (text.empty() || text.front() == '-') return false;
  return std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
           c == ':';
  });
}

std::optional<Ipv4Address> dotted_ipv4(const std::string& text) {
  unsigned char bytes[4];
  std::size_t octet = 0, digits = 0;
  unsigned value = 0;
  for (const char c : text) {
    if (c == '.') {
      // A dot needs digits before it, and a fourth dot, as in "1.2.3.4.", is refused before it
      // could store past the array.
      if (digits == 0 || octet == 3) return std::nullopt;
      bytes[octet++] = static_cast<unsigned char>(value);
      value = 0;
      digits = 0;
      continue;
    }
    if (c < '0' || c > '9' || ++digits > 3) return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
    if (value > 255) return std::nullopt;
  }
  if (digits == 0 || octet != 3) return std::nullopt;
  bytes[3] = static_cast<unsigned char>(value);
  Ipv4Address address;
  std::memcpy(&address.network_order, bytes, sizeof bytes);
  return address;
}

std::vector<std::optional<Ipv4Address>> resolve_all_ipv4(const std::vector<std::string>& texts) {
  std::vector<std::optional<Ipv4Address>> found(texts.size());
  std::vector<std::size_t> names;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (!is_address_text(texts[i])) continue;
    if (const auto numeric = dotted_ipv4(texts[i])) found[i] = numeric;
    else names.push_back(i);
  }
  std::atomic<std::size_t> next{0};
  const auto look_up = [&] {
    // Each worker claims a different n and so writes its own element of found, which keeps its
    // size; no lock is needed.
    for (std::size_t n = next++; n < names.size(); n = next++) found[names[n]] = resolve_ipv4(texts[names[n]]);
  };
  {
    // The jthreads join when this block ends, so found is complete before it is returned.
    std::vector<std::jthread> workers;
    for (std::size_t t = 0; t < std::min(names.size(), kParallelLookups); ++t) workers.emplace_back(look_up);
  }
  return found;
}

std::string numeric_text(Ipv4Address address) {
  unsigned char bytes[4];
  std::memcpy(bytes, &address.network_order, sizeof bytes);
  return std::to_string(bytes[0]) + '.' + std::to_string(bytes[1]) + '.' + std::to_string(bytes[2]) + '.' +
         std::to_string(bytes[3]);
}

}  // namespace icmp
