/*
 * Lets a sweep work on looked-up addresses while its callers keep the names they listed.
 * host_names_of collects the names to look up, a HostLookup turns them into a map, and
 * with_host_addresses puts the addresses in place of the names. sweep_listed runs the sweep on
 * that form and translates the answers back by index.
 */
#include "lib/core/HostNames.h"

#include <set>

#include "lib/core/TerminalAddress.h"
#include "platform/icmp/AddressText.h"

HostLookup system_host_lookup() {
  return [](const std::vector<std::string>& names) {
    const std::vector<std::optional<icmp::Ipv4Address>> found = icmp::resolve_all_ipv4(names);
    HostAddresses hosts;
    // resolve_all_ipv4 answers by position, so found[i] belongs to names[i].
    for (std::size_t i = 0; i < names.size(); ++i) hosts[names[i]] = found[i] ? icmp::numeric_text(*found[i]) : "";
    return hosts;
  };
}

std::vector<std::string> host_names_of(const std::vector<std::string>& pieces) {
  std::vector<std::string> names;
  std::set<std::string> seen;
  for (const std::string& piece : pieces) {
    const std::optional<TerminalAddress> address = parse_terminal_address(piece);
    if (address && !address->is_numeric() && seen.insert(address->host).second) names.push_back(address->host);
  }
  return names;
}

std::vector<std::string> with_host_addresses(const std::vector<std::string>& pieces, const HostAddresses& hosts) {
  std::vector<std::string> looked_up;
  looked_up.reserve(pieces.size());
  for (const std::string& piece : pieces) {
    const std::optional<TerminalAddress> address = parse_terminal_address(piece);
    const auto found = address ? hosts.find(address->host) : hosts.end();
    if (found == hosts.end()) {
      looked_up.push_back(piece);
    } else if (found->second.empty()) {
      // The empty entry holds the place, because sweep_listed needs both lists to match index by
      // index.
      looked_up.emplace_back();
    } else {
      looked_up.push_back(found->second + (address->port_given ? ":" + std::to_string(address->port) : ""));
    }
  }
  return looked_up;
}

std::vector<std::string> sweep_listed(
    const std::vector<std::string>& pieces, const HostAddresses& hosts,
    const std::function<std::vector<std::string>(const std::vector<std::string>&)>& sweep) {
  if (hosts.empty()) return sweep(pieces);
  const std::vector<std::string> looked_up = with_host_addresses(pieces, hosts);
  const std::vector<std::string> swept = sweep(looked_up);
  const std::set<std::string> answered(swept.begin(), swept.end());
  std::vector<std::string> listed;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    // Answers are matched by exact text, so the sweep has to return pieces as it was given them.
    // Two names with one address are both listed when it answers.
    if (!looked_up[i].empty() && answered.count(looked_up[i]) > 0) listed.push_back(pieces[i]);
  }
  return listed;
}

std::string unresolved_host_reason(const std::string& name) {
  return "cannot resolve terminal address \"" + name + "\"";
}
