#pragma once
// What the Windows transports share: Winsock start-up, address lookup, bounded waits, errors in
// the operator's words. Only the Windows transport files include this.
// winsock2.h before ws2tcpip.h
// clang-format off
#include <winsock2.h>
#include <ws2tcpip.h>
// clang-format on

#include <cstdint>
#include <string>

#include "platform/zk/ZkTransport.h"

namespace zk::win {

// Milliseconds from now until `deadline`, 0 when past, capped.
int remaining_ms(Clock::time_point deadline);

enum class Ready { readable, writable };

// Waits up to `timeout_ms` until `socket` is readable or writable; false on time-out. A socket
// whose connect failed counts as writable (its SO_ERROR tells why).
bool wait_for(SOCKET socket, Ready ready, int timeout_ms);

// The IPv4 address of `address` (numeric, or a host name); throws zk::Error.
IN_ADDR resolve(const std::string& address);

// A socket of `type` (SOCK_STREAM, SOCK_DGRAM), non-blocking, connected to the terminal within
// `timeout_ms`. Throws zk::Error: Failure::refused when nothing listens, Failure::timed_out.
SOCKET connect_socket(const std::string& address, std::uint16_t port, int type, int timeout_ms);

// The zk::Error for a failed socket call with `error` (a WSAGetLastError value).
[[noreturn]] void fail(int error, std::uint16_t port, const char* doing);

// Closes the socket when it goes.
class OwnedSocket {
 public:
  explicit OwnedSocket(SOCKET socket) : socket_(socket) {}
  ~OwnedSocket() { ::closesocket(socket_); }
  OwnedSocket(const OwnedSocket&) = delete;
  OwnedSocket& operator=(const OwnedSocket&) = delete;
  SOCKET get() const { return socket_; }

 private:
  SOCKET socket_;
};

}  // namespace zk::win
