#pragma once
// Read-only client for the attendance terminals' protocol over TCP or UDP (port 4370).
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace zk {

// Why a terminal could not be used, as a kind (for rules) and as words (for the operator).
enum class Failure {
  other,
  no_echo,
  refused,
  key_needed,
  wrong_key,
  secure_firmware,
  busy,
  timed_out,
  closed,
  malformed,
  not_offered  // the terminal answered, but does not offer what was asked (an option it lacks)
};

// Any failure talking to a terminal. what() is the reason in the operator's words, e.g.
// "port 4370 closed", "stopped after 45,000 of 100,000 records: no data for 5 s".
class Error : public std::runtime_error {
 public:
  explicit Error(const std::string& reason, Failure kind = Failure::other) : std::runtime_error(reason), kind_(kind) {}
  Failure kind() const { return kind_; }

 private:
  Failure kind_;
};

// The two ways to a terminal: TCP frames with their 8-byte prefix, or bare UDP datagrams.
enum class TransportKind { tcp, udp };

// The total that on_progress reports while the terminal prepares its log for the read (a large
// log can take the terminal many seconds): no record has come yet.
inline constexpr std::size_t kPreparingLog = static_cast<std::size_t>(-1);

struct Options {
  std::string address;  // as the sweep reported it, unchanged
  std::uint16_t port = 4370;
  int timeout_ms = 5000;         // silence limit: no byte of an expected reply for this long
  int comm_key = 0;              // communication key; 0 = none
  int read_limit_ms = 600000;    // a whole log read ends after this long at most
  int prepare_limit_ms = 60000;  // the wait for the answer to the log request, while the terminal prepares it
  // Records of the log read so far and the total expected, during get_attendance; may be empty.
  // (0, kPreparingLog) while the terminal prepares its log and has not answered for a second.
  std::function<void(std::size_t records_read, std::size_t records_total)> on_progress;
  TransportKind transport = TransportKind::tcp;  // used by network_connector()
};

// A punch as the terminal recorded it: local date and time without zone, to the second.
struct Timestamp {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

struct AttendanceRecord {
  std::string user_id;  // the terminal's user id text
  Timestamp timestamp;
};

// The part of a log a read brought: the records from position `first` of the terminal's log on.
struct LogTail {
  std::size_t first = 0;  // 0: the whole log
  std::vector<AttendanceRecord> records;
};

// An open session with one terminal. Destroying it sends the exit command (short wait) and
// closes the socket. Use it on the thread that opened it. Every failure is a zk::Error.
class Connection {
 public:
  virtual ~Connection() = default;
  virtual std::string get_device_name() = 0;
  virtual std::string get_serialnumber() = 0;
  // The whole attendance log in the terminal's order; empty when it holds none.
  virtual std::vector<AttendanceRecord> get_attendance() = 0;
  // The log from position `first` on, read at that record's place in the terminal's buffer, when
  // `first_is` accepts the record found there (the caller's fingerprint of it). The whole log
  // instead (LogTail::first 0) when it does not, when the terminal refuses a read there, or when
  // its records cannot be told apart without reading them all. A connection that cannot read a
  // part gives the whole log.
  virtual LogTail get_attendance_from(std::size_t first, const std::function<bool(const AttendanceRecord&)>& first_is) {
    (void)first;
    (void)first_is;
    return LogTail{0, get_attendance()};
  }
  // Records the terminal reports holding (its counts query); 0 when the firmware reports none.
  virtual std::size_t get_attendance_count() = 0;
  // The terminal's clock.
  virtual Timestamp get_time() = 0;
};

// Opens a session; throws zk::Error on any failure.
using Connector = std::function<std::unique_ptr<Connection>(const Options&)>;

// Over TCP, whatever `Options::transport` says.
Connector tcp_connector();
// Over UDP, whatever `Options::transport` says.
Connector udp_connector();
// Over the transport `Options::transport` names.
Connector network_connector();

}  // namespace zk
