#include "platform/zk/ZkClient.h"

#include "platform/icmp/IcmpEcho.h"
#include "platform/zk/ZkSession.h"
#include "platform/zk/ZkTransport.h"

namespace zk {

Error::Error(const std::string& reason, Failure kind) : std::runtime_error(reason), kind_(kind) {}

Failure Error::kind() const { return kind_; }

namespace {

constexpr double kEchoTimeoutSeconds = 0.5;

void check_reachable(const std::string& address) {
  std::optional<double> answer;
  try {
    answer = icmp::system_echo().echo(address, kEchoTimeoutSeconds);
  } catch (const icmp::EchoUnavailable&) {
    return;  // no way to ping on this machine: let the connection attempt decide
  }
  if (!answer) throw Error("terminal " + address + " does not answer echo requests");
}

std::unique_ptr<Connection> open_connection(const Options& options) {
  if (options.ping_before_connect) check_reachable(options.address);
  auto session = std::make_unique<Session>(connect_tcp(options.address, options.port, options.timeout_ms),
                                           options.timeout_ms);
  session->open(static_cast<std::uint32_t>(options.comm_key));
  return session;
}

}  // namespace

Connector tcp_connector() { return open_connection; }

}  // namespace zk
