#include "ZkClient.h"
// Placeholder until the real client lands.
namespace zk {
Connector tcp_connector() {
  return [](const Options&) -> std::unique_ptr<Connection> { throw Error("terminal client not built yet"); };
}
}  // namespace zk
