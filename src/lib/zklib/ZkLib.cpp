#include "lib/zklib/ZkLib.h"

ZkLib::ZkLib(int comm_key, zk::Connector connector) : comm_key_(comm_key), connector_(std::move(connector)) {}

namespace {

zk::Options terminal_options(const std::string& ip, int comm_key) {
  zk::Options options;
  options.address = ip;
  options.port = 4370;
  options.timeout_ms = 5000;
  options.comm_key = comm_key;
  options.ping_before_connect = true;
  return options;
}

}  // namespace

OpenResult ZkLib::open_device(const std::string& ip, std::function<void(std::size_t, std::size_t)> on_progress) const {
  zk::Options options = terminal_options(ip, comm_key_);
  options.on_progress = std::move(on_progress);
  try {
    std::unique_ptr<zk::Connection> connection = connector_(options);
    if (!connection) return OpenResult{nullptr, zk::Failure::other, "no connection"};
    return OpenResult{std::shared_ptr<zk::Connection>(std::move(connection)), zk::Failure::other, ""};
  } catch (const zk::Error& error) {
    return OpenResult{nullptr, error.kind(), error.what()};
  } catch (const std::exception& error) {
    return OpenResult{nullptr, zk::Failure::other, error.what()};
  }
}

ConnectResult ZkLib::connect_device(const std::string& ip) const {
  const zk::Options options = terminal_options(ip, comm_key_);
  try {
    std::unique_ptr<zk::Connection> connection = connector_(options);
    if (!connection) return {};
    return ConnectResult{true, std::shared_ptr<zk::Connection>(std::move(connection))};
  } catch (...) {
    return {};
  }
}

int comm_key_from(const jsontext::Json& record) {
  if (!record.is_object()) return 0;
  const auto config = record.find("config");
  if (config == record.end() || !config->is_object()) return 0;
  const auto key = config->find("comm_key");
  if (key == config->end() || !key->is_number_integer()) return 0;
  return key->get<int>();
}
