#pragma once
// Opens a connection to one terminal and reports the outcome; never raises for a failed connect.
#include <functional>
#include <memory>
#include <string>
#include <variant>

#include "platform/json/JsonText.h"
#include "platform/zk/ZkClient.h"

struct ConnectResult {
  bool status = false;
  // The open connection when `status` is true, the empty text "" otherwise.
  std::variant<std::shared_ptr<zk::Connection>, std::string> con_data = std::string();

  zk::Connection* connection() const {
    const auto* open = std::get_if<std::shared_ptr<zk::Connection>>(&con_data);
    return open ? open->get() : nullptr;
  }
};

// An open session, or the reason there is none.
struct OpenResult {
  std::shared_ptr<zk::Connection> connection;  // null on failure; holds the address's session lock while alive
  zk::Failure failure = zk::Failure::other;
  std::string reason;                          // "" on success
};

class ZkLib {
 public:
  explicit ZkLib(int comm_key = 0, zk::Connector connector = zk::tcp_connector());

  // Port 4370, 5 s time-out, TCP, the client's own reachability check on.
  ConnectResult connect_device(const std::string& ip) const;
  // Echo check, TCP then UDP, one retry of a refused/reset connect; keeps the reason.
  OpenResult open_device(const std::string& ip,
                         std::function<void(std::size_t, std::size_t)> on_progress = {}) const;

 private:
  int comm_key_;
  zk::Connector connector_;
};

// The communication key of a stored record: `config.comm_key` when it is an integer, else 0.
int comm_key_from(const jsontext::Json& record);
