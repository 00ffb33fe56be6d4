// Whatever text is listed as a terminal's address, a piece that is taken names a host that is a
// plain dotted IPv4 address or a host name of letters, digits, '-' and '.', never starting with
// '-', and a port 1-65535; the piece reads back as itself and its plain form reads as the same
// endpoint. A refused piece always says why.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "lib/core/TerminalAddress.h"

namespace {

bool safe_host(const std::string& host) {
  if (host.empty() || host.front() == '-' || host.size() > 253) return false;
  for (const char c : host) {
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!letter && !(c >= '0' && c <= '9') && c != '-' && c != '.') return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view piece(reinterpret_cast<const char*>(data), size);
  std::string why;
  const auto address = parse_terminal_address(piece, &why);
  if (!address) {
    if (why.empty()) std::abort();
    return 0;
  }
  if (!why.empty() || address->piece != piece || !safe_host(address->host) || address->port == 0) std::abort();
  const auto again = parse_terminal_address(address->endpoint());
  if (!again || again->endpoint() != address->endpoint()) std::abort();
  return 0;
}
