#pragma once
// What the POSIX transports share: address lookup, bounded waits, errors in the operator's words.
// Only the transport files include this.
#include <netinet/in.h>

#include <cstdint>
#include <string>

#include "platform/zk/ZkTransport.h"

namespace zk::posix {

// Milliseconds from now until `deadline`, 0 when past, capped for poll().
int remaining_ms(Clock::time_point deadline);

// Waits up to `timeout_ms` for `events` on `fd`; false on time-out.
bool wait_for(int fd, short events, int timeout_ms);

// The IPv4 address of `address` (numeric, or a host name); throws zk::Error.
in_addr resolve(const std::string& address);

// A socket of `type` (SOCK_STREAM, SOCK_DGRAM), non-blocking, connected to the terminal within
// `timeout_ms`. Throws zk::Error: Failure::refused when nothing listens, Failure::timed_out.
int connect_socket(const std::string& address, std::uint16_t port, int type, int timeout_ms);

// The zk::Error for a failed socket call with `error` (an errno value) on the way to the terminal.
[[noreturn]] void fail(int error, std::uint16_t port, const char* doing);

}  // namespace zk::posix
