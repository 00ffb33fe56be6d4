#pragma once
// Read-only client for the attendance terminals' protocol over TCP (port 4370).
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace zk {

// Any failure talking to a terminal: refused, timed out, closed, malformed or unexpected reply,
// wrong communication key.
class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct Options {
  std::string address;        // as the sweep reported it, unchanged
  std::uint16_t port = 4370;
  int timeout_ms = 5000;      // on the connection and on every reply
  int comm_key = 0;           // communication key; 0 = none
  bool ping_before_connect = true;  // the client's own reachability check
};

// A punch as the terminal recorded it: local date and time without zone, to the second.
struct Timestamp {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

struct AttendanceRecord {
  std::string user_id;  // the terminal's user id text
  Timestamp timestamp;
};

// An open session with one terminal. Destroying it sends the exit command (short wait) and
// closes the socket. Use it on the thread that opened it.
class Connection {
 public:
  virtual ~Connection() = default;
  virtual std::string get_device_name() = 0;
  virtual std::string get_serialnumber() = 0;
  // The whole attendance log in the terminal's order; empty when it holds none.
  virtual std::vector<AttendanceRecord> get_attendance() = 0;
};

// Opens a session; throws zk::Error on any failure.
using Connector = std::function<std::unique_ptr<Connection>(const Options&)>;

// The real TCP connector.
Connector tcp_connector();

}  // namespace zk
