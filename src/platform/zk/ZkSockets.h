#pragma once
// The few socket calls the transports make, one implementation per platform: POSIX sockets
// (ZkPosixSockets.cpp) and Winsock (ZkWinSockets.cpp). The transports' loops (ZkTcpTransport.cpp,
// ZkUdpTransport.cpp) are written once over this. Every failure is a zk::Error in the operator's
// words; only the transport files include this.
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/zk/ZkTransport.h"

namespace zk::net {

enum class Kind { stream, datagram };
enum class Ready { readable, writable };

// Milliseconds from now until `deadline`, 0 when past, capped for the system's waits.
inline int remaining_ms(Clock::time_point deadline) {
  if (deadline == Clock::time_point::max()) return 1000000;
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  if (left <= 0) return 0;
  return left > 1000000 ? 1000000 : static_cast<int>(left);
}

// A duration as a wait in whole milliseconds, at least 1.
inline int wait_ms(Clock::duration wait) {
  return static_cast<int>(std::max<std::int64_t>(1, std::chrono::ceil<std::chrono::milliseconds>(wait).count()));
}

// True for a text a name lookup may be given: printable ASCII without blanks, at most 253 bytes.
inline bool usable_address_text(const std::string& address) {
  if (address.empty() || address.size() > 253) return false;
  for (unsigned char c : address)
    if (c <= 0x20 || c >= 0x7F) return false;
  return true;
}

// What went wrong on the way to the terminal, as far as the operator's words need to know.
enum class Fault { refused, reset, closed, timed_out, unreachable, other };

// The platform's part: a few calls each platform file (ZkPosixSockets.cpp, ZkWinSockets.cpp)
// makes in its own way. Addresses and ports in network byte order; error codes are the system's.
namespace os {
// The IPv4 address of a dotted quad, or of a host name (`why` says why not).
std::optional<std::uint32_t> numeric_address(const std::string& address);
std::optional<std::uint32_t> look_up(const std::string& host, std::string& why);
// A non-blocking socket; throws zk::Error.
std::uintptr_t open(Kind kind);
void close(std::uintptr_t handle);
// 0 when connected or under way, else the error code.
int begin_connect(std::uintptr_t handle, std::uint32_t address, std::uint16_t port);
// The error code of a connect that ended, 0 when it succeeded.
int connect_error(std::uintptr_t handle);
bool wait(std::uintptr_t handle, Ready ready, int timeout_ms);
// Bytes moved (>= 0), or -1 with the error code in `error`; 0 for an error that only means "not now".
long send(std::uintptr_t handle, const std::uint8_t* bytes, std::size_t size, int& error);
long receive(std::uintptr_t handle, std::uint8_t* buffer, std::size_t capacity, int& error);
// The error code a datagram socket reports for "nothing listens there", as the system words it.
int datagram_error(int error);
Fault fault_of(int error);
std::string error_text(int error);
}  // namespace os

// The zk::Error for a failed socket call with the system's `error` code.
[[noreturn]] void fail(int error, std::uint16_t port, const char* doing);

// A non-blocking socket connected to one terminal; closed when it goes.
class Socket {
 public:
  // Resolves `address` (numeric IPv4 or a host name) and connects within `timeout_ms`. Throws
  // zk::Error: Failure::refused when nothing listens, Failure::timed_out on silence.
  Socket(const std::string& address, std::uint16_t port, Kind kind, int timeout_ms);
  ~Socket();
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;

  // Waits up to `timeout_ms`; false on time-out.
  bool wait(Ready ready, int timeout_ms) const;
  // Bytes taken by the system, 0 when it would block now. A datagram goes whole or throws.
  std::size_t send_some(const std::uint8_t* bytes, std::size_t size);
  // Bytes read, 0 when none are there now. A stream the terminal closed throws
  // Failure::closed.
  std::size_t receive_some(std::uint8_t* buffer, std::size_t capacity);
  // Bytes the system holds for us, not yet read; 0 where it cannot tell.
  std::size_t queued() const;
  // The socket reports readable only once this many bytes are there (or at a close); false
  // where the system has no such mark, and then it wakes at every arrival.
  bool set_low_water_mark(std::size_t bytes);
  void set_no_delay();
  void set_receive_buffer(int bytes);

 private:
  std::uintptr_t handle_;
  std::uint16_t port_;
  Kind kind_;
};

}  // namespace zk::net
