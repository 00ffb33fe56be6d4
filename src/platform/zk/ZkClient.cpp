/*
 * Builds the connectors: each one connects a transport, moves it into a Session along with the
 * options, opens that session with the communication key and returns it as a Connection.
 */
#include "platform/zk/ZkClient.h"

#include "platform/zk/ZkSession.h"
#include "platform/zk/ZkTransport.h"

namespace zk {
namespace {

std::unique_ptr<Connection> open_session(std::unique_ptr<Transport> transport, const Options& options) {
  auto session = std::make_unique<Session>(std::move(transport), options);
  // If this throws, the unique_ptr destroys the session, so the caller gets the exception and
  // never a half-opened connection.
  session->open(static_cast<std::uint32_t>(options.comm_key));
  return session;
}

std::unique_ptr<Connection> open_tcp(const Options& options) {
  return open_session(connect_tcp(options.address, options.port, options.timeout_ms), options);
}

std::unique_ptr<Connection> open_udp(const Options& options) {
  return open_session(connect_udp(options.address, options.port, options.timeout_ms), options);
}

}  // namespace

Connector tcp_connector() { return open_tcp; }

Connector udp_connector() { return open_udp; }

Connector network_connector() {
  return [](const Options& options) {
    return options.transport == TransportKind::udp ? open_udp(options) : open_tcp(options);
  };
}

}  // namespace zk
