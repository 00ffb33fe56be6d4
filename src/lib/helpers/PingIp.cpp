/*
 * Echoes the hosts behind a list of address pieces and returns the pieces that answered. Pieces
 * are first mapped to distinct hosts, answers are counted per host over the rounds, and the counts
 * are then spread back over the pieces in their order.
 */
#include <map>

#include "lib/core/TerminalAddress.h"
#include "lib/helpers/Helpers.h"
#include "platform/icmp/IcmpEcho.h"

std::vector<std::string> ping_ip(const std::vector<std::string>& ips, int num_pings, double timeout,
                                 icmp::EchoFacility& facility) {
  // Each host is echoed once a round, however many pieces name it (several ports, repeats).
  std::vector<std::string> hosts;
  std::map<std::string, std::size_t> host_index;
  std::vector<std::optional<std::size_t>> host_of_piece;
  for (const std::string& piece : ips) {
    const auto address = parse_terminal_address(piece);
    if (!address) {
      // An empty slot keeps host_of_piece index for index with ips.
      host_of_piece.emplace_back();
      continue;
    }
    // A new host gets the index it is about to take in hosts; a known one keeps its own.
    const auto [found, added] = host_index.try_emplace(address->host, hosts.size());
    if (added) hosts.push_back(address->host);
    host_of_piece.push_back(found->second);
  }

  std::vector<int> answered(hosts.size(), 0);
  for (int round = 0; round < num_pings && !hosts.empty(); ++round) {
    const std::vector<std::optional<double>> answers = facility.echo_all(hosts, timeout);
    for (std::size_t h = 0; h < hosts.size(); ++h) answered[h] += answers.at(h).has_value() ? 1 : 0;
  }

  std::vector<std::string> pinged;
  for (std::size_t p = 0; p < ips.size(); ++p) {
    // Inserts as many copies as there were answers: two out of three rounds list the piece twice,
    // none leaves it out.
    if (host_of_piece[p]) pinged.insert(pinged.end(), answered[*host_of_piece[p]], ips[p]);
  }
  return pinged;
}

std::vector<std::string> ping_ip(const std::vector<std::string>& ips, int num_pings, double timeout) {
  return ping_ip(ips, num_pings, timeout, icmp::system_echo());
}
