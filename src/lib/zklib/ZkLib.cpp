#include "lib/zklib/ZkLib.h"

ZkLib::ZkLib(int comm_key, zk::Connector connector) : comm_key_(comm_key), connector_(std::move(connector)) {}

ConnectResult ZkLib::connect_device(const std::string& ip) const {
  zk::Options options;
  options.address = ip;
  options.port = 4370;
  options.timeout_ms = 5000;
  options.comm_key = comm_key_;
  options.ping_before_connect = true;
  try {
    std::unique_ptr<zk::Connection> connection = connector_(options);
    if (!connection) return {};
    return ConnectResult{true, std::shared_ptr<zk::Connection>(std::move(connection))};
  } catch (...) {
    return {};
  }
}
