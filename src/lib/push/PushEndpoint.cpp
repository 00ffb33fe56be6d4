/*
 * Maps a request path to the endpoint it names, ignoring ASCII case, trailing slashes and an
 * ".aspx" ending. Paths not under the root are `outside`; those under it with an unknown name are
 * `other`.
 */
#include "lib/push/PushEndpoint.h"

#include <array>
#include <string>
#include <utility>

namespace push {

PushEndpoint endpoint_of(std::string_view path) {
  std::string lower(path);
  for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  constexpr std::string_view kRoot = "/iclock";
  if (lower.compare(0, kRoot.size(), kRoot) != 0) return PushEndpoint::outside;
  // `rest` points into `lower`, which therefore has to be a named copy that lives to the end of
  // the function.
  std::string_view rest = std::string_view(lower).substr(kRoot.size());
  if (rest.empty() || rest == "/") return PushEndpoint::other;
  if (rest.front() != '/') return PushEndpoint::outside;  // "/iclockx"
  rest.remove_prefix(1);
  while (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);
  // Slashes are removed before this, so "/iclock/CDATA.aspx/" still ends up as "cdata".
  if (rest.size() >= 5 && rest.substr(rest.size() - 5) == ".aspx") rest.remove_suffix(5);
  static constexpr std::array<std::pair<std::string_view, PushEndpoint>, 8> kNames{{
      {"cdata", PushEndpoint::cdata},
      {"getrequest", PushEndpoint::getrequest},
      {"devicecmd", PushEndpoint::devicecmd},
      {"ping", PushEndpoint::ping},
      {"registry", PushEndpoint::registry},
      {"push", PushEndpoint::push},
      {"rtdata", PushEndpoint::rtdata},
      {"exchange", PushEndpoint::exchange},
  }};
  // The whole remainder must match: "cdata/x" or "cdata?a=1" gives `other`, so a query has to be
  // cut off by the caller.
  for (const auto& [name, endpoint] : kNames)
    if (rest == name) return endpoint;
  return PushEndpoint::other;
}

}  // namespace push
