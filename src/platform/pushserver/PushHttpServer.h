#pragma once
// The HTTP listener terminals push to. The HTTP library's server runs on a thread of its own; its
// workers (a fixed number, behind a queue of fixed length) hand each request as an HttpExchange to
// `answer`, which is called on those worker threads and must be safe to call from several at once.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "platform/pushserver/HttpExchange.h"

namespace httplib {
class Server;
}

namespace pushserver {

struct ListenerLimits {
  std::size_t max_body_bytes = 4 << 20;  // a larger body is refused with 413, unread
  std::size_t workers = 8;
  std::size_t queued_connections = 64;
  int read_timeout_s = 5;  // a request whose bytes stop coming this long is dropped
  int idle_timeout_s = 3;  // a connection that sends nothing this long is closed
  int write_timeout_s = 5;
  std::size_t requests_per_connection = 20;
};

class PushHttpServer {
 public:
  using Answer = std::function<HttpAnswer(const HttpExchange&)>;
  using Log = std::function<void(const std::string&)>;

  PushHttpServer(Answer answer, Log log, ListenerLimits limits = {});
  ~PushHttpServer();  // stops
  PushHttpServer(const PushHttpServer&) = delete;
  PushHttpServer& operator=(const PushHttpServer&) = delete;

  // Binds `host` ("0.0.0.0": every IPv4 address of the machine) and `port` (0: any free port) and
  // starts serving. Returns "" on success, else why not, in words.
  std::string start(const std::string& host, std::uint16_t port);
  void stop();
  bool running() const { return running_; }
  std::uint16_t port() const { return port_; }

 private:
  void install_routes();

  Answer answer_;
  Log log_;
  ListenerLimits limits_;
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  std::atomic<bool> running_ = false;
  std::uint16_t port_ = 0;
};

// "Mon, 02 Mar 2026 07:00:00 GMT" for the time `seconds_since_epoch`.
std::string http_date(long long seconds_since_epoch);
// The parameters of a request target's query ("a=1&b=%20"), first value of each, decoded.
std::map<std::string, std::string> query_parameters(const std::string& target);

}  // namespace pushserver
