#include "lib/helpers/Helpers.h"
#include "platform/icmp/IcmpEcho.h"

std::vector<std::string> ping_ip(const std::vector<std::string>& ips, int num_pings, double timeout,
                                 icmp::EchoFacility& facility) {
  std::vector<std::string> pinged;
  for (const auto& address : ips) {
    for (int i = 0; i < num_pings; ++i) {
      if (facility.echo(address, timeout).has_value()) pinged.push_back(address);
    }
  }
  return pinged;
}

std::vector<std::string> ping_ip(const std::vector<std::string>& ips, int num_pings, double timeout) {
  return ping_ip(ips, num_pings, timeout, icmp::system_echo());
}
