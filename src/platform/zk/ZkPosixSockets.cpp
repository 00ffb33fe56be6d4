#include "platform/zk/ZkPosixSockets.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/zk/ZkReasons.h"

namespace zk::posix {
namespace {

bool usable_address_text(const std::string& address) {
  if (address.empty() || address.size() > 253) return false;
  for (unsigned char c : address)
    if (c <= 0x20 || c >= 0x7F) return false;
  return true;
}

}  // namespace

int remaining_ms(Clock::time_point deadline) {
  if (deadline == Clock::time_point::max()) return 1000000;
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  if (left <= 0) return 0;
  return left > 1000000 ? 1000000 : static_cast<int>(left);
}

bool wait_for(int fd, short events, int timeout_ms) {
  const auto until = Clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    pollfd p{fd, events, 0};
    const int ready = ::poll(&p, 1, remaining_ms(until));
    if (ready > 0) return true;
    if (ready == 0) return false;
    if (errno != EINTR) throw Error(std::string("waiting on the terminal failed: ") + std::strerror(errno));
  }
}

in_addr resolve(const std::string& address) {
  if (!usable_address_text(address)) throw Error("not a terminal address: \"" + address + "\"");
  in_addr numeric{};
  if (::inet_pton(AF_INET, address.c_str(), &numeric) == 1) return numeric;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const int rc = ::getaddrinfo(address.c_str(), nullptr, &hints, &found);
  if (rc != 0 || !found) throw Error("cannot resolve terminal address \"" + address + "\": " + ::gai_strerror(rc));
  const in_addr result = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr;
  ::freeaddrinfo(found);
  return result;
}

void fail(int error, std::uint16_t port, const char* doing) {
  switch (error) {
    case ECONNREFUSED: throw Error(reason::port_closed(port), Failure::refused);
    case ECONNRESET: throw Error(reason::kReset, Failure::closed);
    case EPIPE:
    case ENOTCONN: throw Error(reason::kClosed, Failure::closed);
    case ETIMEDOUT: throw Error(reason::kTimedOut, Failure::timed_out);
    case EHOSTUNREACH:
    case ENETUNREACH: throw Error("no route to the terminal");
    default: throw Error(std::string(doing) + " failed: " + std::strerror(error));
  }
}

int connect_socket(const std::string& address, std::uint16_t port, int type, int timeout_ms) {
  sockaddr_in target{};
  target.sin_family = AF_INET;
  target.sin_port = htons(port);
  target.sin_addr = resolve(address);

  const int fd = ::socket(AF_INET, type | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) throw Error(std::string("cannot open a socket: ") + std::strerror(errno));
  try {
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&target), sizeof target) != 0) {
      if (errno != EINPROGRESS && errno != EINTR) fail(errno, port, "connecting to the terminal");
      if (!wait_for(fd, POLLOUT, timeout_ms)) throw Error(reason::kTimedOut, Failure::timed_out);
      int failure = 0;
      socklen_t length = sizeof failure;
      ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &failure, &length);
      if (failure != 0) fail(failure, port, "connecting to the terminal");
    }
  } catch (...) {
    ::close(fd);
    throw;
  }
  return fd;
}

}  // namespace zk::posix
