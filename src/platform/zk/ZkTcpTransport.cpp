// The TCP transport on POSIX sockets: the byte stream under the framing of ZkStreamTransport.cpp.
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/zk/ZkPosixSockets.h"
#include "platform/zk/ZkReasons.h"
#include "platform/zk/ZkTransport.h"

namespace zk {
namespace {

using std::chrono::milliseconds;

class TcpStream : public ByteStream {
 public:
  TcpStream(int fd, std::uint16_t port) : fd_(fd), port_(port) {}
  ~TcpStream() override { ::close(fd_); }

  void write(const std::uint8_t* bytes, std::size_t size, Clock::time_point deadline) override {
    while (size > 0) {
      const ssize_t sent = ::send(fd_, bytes, size, MSG_NOSIGNAL);
      if (sent > 0) {
        bytes += sent;
        size -= static_cast<std::size_t>(sent);
      } else if (sent < 0 && errno == EINTR) {
        continue;
      } else if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        if (!posix::wait_for(fd_, POLLOUT, posix::remaining_ms(deadline)))
          throw Error(reason::kTimedOut, Failure::timed_out);
      } else {
        posix::fail(errno, port_, "sending to the terminal");
      }
    }
  }

  std::size_t read(std::uint8_t* buffer, std::size_t capacity, Clock::duration silence, Clock::time_point deadline,
                   std::size_t expected, Wait& outcome) override {
    set_low_water_mark(std::min({expected, capacity, kMaxLowWaterMark}));
    // Below the low-water mark poll() stays quiet while bytes trickle in; looking at the queue now
    // and then tells a slow terminal from a silent one.
    const bool marked = low_water_mark_ > 1;
    const auto slice = std::clamp(std::chrono::duration_cast<milliseconds>(silence) / 10, milliseconds(10),
                                  milliseconds(500));
    auto last_arrival = Clock::now();
    int queued_seen = marked ? queued() : 0;
    for (;;) {
      const auto now = Clock::now();
      if (now >= deadline) {
        outcome = Wait::deadline;
        return 0;
      }
      if (now - last_arrival >= silence) {
        outcome = Wait::silence;
        return 0;
      }
      auto wait = std::min(last_arrival + silence, deadline) - now;
      if (marked) wait = std::min<Clock::duration>(wait, slice);
      const int wait_ms = static_cast<int>(std::max<std::int64_t>(1, std::chrono::ceil<milliseconds>(wait).count()));
      if (posix::wait_for(fd_, POLLIN, wait_ms)) {
        const ssize_t got = ::recv(fd_, buffer, capacity, 0);
        if (got > 0) {
          outcome = Wait::done;
          return static_cast<std::size_t>(got);
        }
        if (got == 0) throw Error(reason::kClosed, Failure::closed);
        if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)
          posix::fail(errno, port_, "reading from the terminal");
      } else if (marked) {
        const int now_queued = queued();
        if (now_queued > queued_seen) {
          queued_seen = now_queued;
          last_arrival = Clock::now();
        }
      }
    }
  }

 private:
  // Bytes the system holds for us, not yet read.
  int queued() const {
    int bytes = 0;
    return ::ioctl(fd_, FIONREAD, &bytes) == 0 ? bytes : 0;
  }

  // poll() reports the socket readable only once this many bytes are there (or at a close).
  void set_low_water_mark(std::size_t bytes) {
    const int mark = static_cast<int>(std::max<std::size_t>(bytes, 1));
    if (mark == low_water_mark_) return;
    if (::setsockopt(fd_, SOL_SOCKET, SO_RCVLOWAT, &mark, sizeof mark) == 0) low_water_mark_ = mark;
  }

  static constexpr std::size_t kMaxLowWaterMark = 64 * 1024 + 16;
  int fd_;
  std::uint16_t port_;
  int low_water_mark_ = 1;
};

}  // namespace

std::unique_ptr<Transport> connect_tcp(const std::string& address, std::uint16_t port, int timeout_ms) {
  const int fd = posix::connect_socket(address, port, SOCK_STREAM, timeout_ms);
  auto stream = std::make_unique<TcpStream>(fd, port);
  const int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return framed_stream(std::move(stream));
}

}  // namespace zk
