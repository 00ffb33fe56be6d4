// The transports' socket calls on POSIX sockets.
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/zk/ZkReasons.h"
#include "platform/zk/ZkSockets.h"

namespace zk::net {
namespace {

int fd_of(std::uintptr_t handle) { return static_cast<int>(handle); }

// An interrupted call counts as not ready, so the caller can simply try again.
bool would_block(int error) { return error == EAGAIN || error == EWOULDBLOCK || error == EINTR; }

}  // namespace

namespace os {

// The result is in network byte order, as begin_connect expects it. A host name gives nullopt and
// needs look_up.
std::optional<std::uint32_t> numeric_address(const std::string& address) {
  in_addr numeric{};
  if (::inet_pton(AF_INET, address.c_str(), &numeric) != 1) return std::nullopt;
  return numeric.s_addr;
}

// Takes the first IPv4 address found; `why` is written only on failure.
std::optional<std::uint32_t> look_up(const std::string& host, std::string& why) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const int rc = ::getaddrinfo(host.c_str(), nullptr, &hints, &found);
  if (rc != 0 || !found) {
    why = ::gai_strerror(rc);
    return std::nullopt;
  }
  // Copied out before the list that holds it is freed.
  const std::uint32_t result = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr.s_addr;
  ::freeaddrinfo(found);
  return result;
}

std::uintptr_t open(Kind kind) {
  const int type = kind == Kind::stream ? SOCK_STREAM : SOCK_DGRAM;
  // Non-blocking, so that waiting happens in wait() with its time limit; close-on-exec keeps the
  // descriptor out of programs started later.
  const int fd = ::socket(AF_INET, type | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) throw Error(std::string("cannot open a socket: ") + std::strerror(errno));
  return static_cast<std::uintptr_t>(fd);
}

void close(std::uintptr_t handle) { ::close(fd_of(handle)); }

// 0 means connected or still under way. The outcome is known once the socket turns writable and
// connect_error has been read.
int begin_connect(std::uintptr_t handle, std::uint32_t address, std::uint16_t port) {
  sockaddr_in target{};
  target.sin_family = AF_INET;
  target.sin_port = htons(port);
  target.sin_addr.s_addr = address;
  if (::connect(fd_of(handle), reinterpret_cast<const sockaddr*>(&target), sizeof target) == 0) return 0;
  // An interrupted connect goes on in the background, just like one in progress.
  return errno == EINPROGRESS || errno == EINTR ? 0 : errno;
}

// Reading SO_ERROR also clears it, so keep the result instead of asking twice.
int connect_error(std::uintptr_t handle) {
  int failure = 0;
  socklen_t length = sizeof failure;
  ::getsockopt(fd_of(handle), SOL_SOCKET, SO_ERROR, &failure, &length);
  return failure;
}

bool wait(std::uintptr_t handle, Ready ready, int timeout_ms) {
  // The end time is fixed before the loop, so interrupted polls do not stretch the wait.
  const auto until = Clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    pollfd p{fd_of(handle), static_cast<short>(ready == Ready::readable ? POLLIN : POLLOUT), 0};
    const int count = ::poll(&p, 1, remaining_ms(until));
    // poll also reports errors and hang-ups this way, so true means the next call will not block,
    // not that it will succeed.
    if (count > 0) return true;
    if (count == 0) return false;
    if (errno != EINTR) throw Error(std::string("waiting on the terminal failed: ") + std::strerror(errno));
  }
}

Fault fault_of(int error) {
  switch (error) {
    case ECONNREFUSED: return Fault::refused;
    case ECONNRESET: return Fault::reset;
    case EPIPE:
    case ENOTCONN: return Fault::closed;
    case ETIMEDOUT: return Fault::timed_out;
    case EHOSTUNREACH:
    case ENETUNREACH: return Fault::unreachable;
    default: return Fault::other;
  }
}

// Returns the bytes taken, which may be fewer than `size`, 0 when the socket cannot take more now,
// or -1 with `error` set.
long send(std::uintptr_t handle, const std::uint8_t* bytes, std::size_t size, int& error) {
  // Without MSG_NOSIGNAL, writing to a closed connection would raise SIGPIPE, which by default
  // ends the process; this way it fails with EPIPE.
  const ssize_t sent = ::send(fd_of(handle), bytes, size, MSG_NOSIGNAL);
  error = sent < 0 ? errno : 0;
  return sent < 0 && would_block(error) ? 0 : static_cast<long>(sent);
}

// A result of 0 has two meanings on a stream: with `error` 0 the peer has closed its side, with
// `error` set there is just nothing to read yet.
long receive(std::uintptr_t handle, std::uint8_t* buffer, std::size_t capacity, int& error) {
  const ssize_t got = ::recv(fd_of(handle), buffer, capacity, 0);
  error = got < 0 ? errno : 0;
  return got < 0 && would_block(error) ? 0 : static_cast<long>(got);
}

int datagram_error(int error) { return error; }

std::string error_text(int error) { return std::strerror(error); }

}  // namespace os

// Gives 0 both when nothing is waiting and when the query fails.
std::size_t Socket::queued() const {
  int bytes = 0;
  return ::ioctl(fd_of(handle_), FIONREAD, &bytes) == 0 && bytes > 0 ? static_cast<std::size_t>(bytes) : 0;
}

// A request for 0 bytes is raised to 1. False means the system refused the mark.
bool Socket::set_low_water_mark(std::size_t bytes) {
  const int mark = static_cast<int>(std::max<std::size_t>(bytes, 1));
  return ::setsockopt(fd_of(handle_), SOL_SOCKET, SO_RCVLOWAT, &mark, sizeof mark) == 0;
}

// Turns off Nagle's algorithm, so a small request is not held back while earlier data is
// unacknowledged.
void Socket::set_no_delay() {
  const int one = 1;
  ::setsockopt(fd_of(handle_), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

void Socket::set_receive_buffer(int bytes) {
  ::setsockopt(fd_of(handle_), SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
}

}  // namespace zk::net
