#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/zk/ZkClient.h"
#include "platform/zk/ZkTransport.h"

namespace zk {
namespace {

int remaining_ms(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  if (left <= 0) return 0;
  return left > 1000000 ? 1000000 : static_cast<int>(left);
}

// Waits for `events` on `fd` until the deadline; false on time-out.
bool wait_for(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    pollfd p{fd, events, 0};
    const int ready = ::poll(&p, 1, remaining_ms(deadline));
    if (ready > 0) return true;
    if (ready == 0) return false;
    if (errno != EINTR) throw Error(std::string("waiting on the terminal failed: ") + std::strerror(errno));
  }
}

bool usable_address_text(const std::string& address) {
  if (address.empty() || address.size() > 253) return false;
  for (unsigned char c : address)
    if (c <= 0x20 || c >= 0x7F) return false;
  return true;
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

class TcpTransport : public Transport {
 public:
  explicit TcpTransport(int fd) : fd_(fd) {}
  ~TcpTransport() override { ::close(fd_); }

  void send(const std::uint8_t* bytes, std::size_t size, Clock::time_point deadline) override {
    while (size > 0) {
      const ssize_t sent = ::send(fd_, bytes, size, MSG_NOSIGNAL);
      if (sent > 0) {
        bytes += sent;
        size -= static_cast<std::size_t>(sent);
      } else if (sent < 0 && errno == EINTR) {
        continue;
      } else if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        if (!wait_for(fd_, POLLOUT, deadline)) throw Error("timed out sending to the terminal");
      } else {
        throw Error(std::string("sending to the terminal failed: ") + std::strerror(errno));
      }
    }
  }

  std::size_t receive(std::uint8_t* buffer, std::size_t capacity, Clock::time_point deadline,
                      std::size_t expected) override {
    set_low_water_mark(std::min({expected, capacity, kMaxLowWaterMark}));
    for (;;) {
      if (!wait_for(fd_, POLLIN, deadline)) throw Error("timed out waiting for the terminal");
      const ssize_t got = ::recv(fd_, buffer, capacity, 0);
      if (got > 0) return static_cast<std::size_t>(got);
      if (got == 0) throw Error("the terminal closed the connection");
      if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)
        throw Error(std::string("reading from the terminal failed: ") + std::strerror(errno));
    }
  }

 private:
  // poll() reports the socket readable only once this many bytes are there (or at a close).
  void set_low_water_mark(std::size_t bytes) {
    const int mark = static_cast<int>(std::max<std::size_t>(bytes, 1));
    if (mark == low_water_mark_) return;
    if (::setsockopt(fd_, SOL_SOCKET, SO_RCVLOWAT, &mark, sizeof mark) == 0) low_water_mark_ = mark;
  }

  static constexpr std::size_t kMaxLowWaterMark = 64 * 1024 + 16;
  int fd_;
  int low_water_mark_ = 1;
};

}  // namespace

std::unique_ptr<Transport> connect_tcp(const std::string& address, std::uint16_t port, int timeout_ms) {
  sockaddr_in target{};
  target.sin_family = AF_INET;
  target.sin_port = htons(port);
  target.sin_addr = resolve(address);

  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) throw Error(std::string("cannot open a socket: ") + std::strerror(errno));
  auto transport = std::make_unique<TcpTransport>(fd);
  const int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);

  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&target), sizeof target) != 0) {
    if (errno != EINPROGRESS && errno != EINTR)
      throw Error("cannot connect to " + address + ": " + std::strerror(errno));
    if (!wait_for(fd, POLLOUT, deadline)) throw Error("timed out connecting to " + address);
    int failure = 0;
    socklen_t length = sizeof failure;
    ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &failure, &length);
    if (failure != 0) throw Error("cannot connect to " + address + ": " + std::strerror(failure));
  }
  return transport;
}

}  // namespace zk
