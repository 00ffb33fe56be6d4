// The UDP transport on POSIX sockets: one bare packet per datagram, no prefix. The terminal
// takes at most 1032 bytes per datagram (8 header + 1024 data), which every request of this
// client fits, and sends bulk data in fragments of at most 1024 data bytes.
#include <netinet/in.h>
#include <poll.h>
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

// Chunk length of the buffered read over UDP, as UDP clients use: 16 fragments of 1024 bytes.
constexpr std::uint32_t kUdpChunkSize = 16 * 1024;
// Room for the largest datagram.
constexpr std::size_t kDatagramCapacity = 64 * 1024;

class UdpTransport : public Transport {
 public:
  UdpTransport(int fd, std::uint16_t port) : fd_(fd), port_(port), datagram_(kDatagramCapacity) {}
  ~UdpTransport() override { ::close(fd_); }

  void send(const Bytes& packet, Clock::time_point deadline) override {
    for (;;) {
      const ssize_t sent = ::send(fd_, packet.data(), packet.size(), 0);
      if (sent == static_cast<ssize_t>(packet.size())) return;
      if (sent >= 0) throw Error("the packet did not fit one datagram");
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        if (!posix::wait_for(fd_, POLLOUT, posix::remaining_ms(deadline)))
          throw Error(reason::kTimedOut, Failure::timed_out);
        continue;
      }
      posix::fail(errno, port_, "sending to the terminal");
    }
  }

  Wait receive(Packet& packet, Clock::duration silence, Clock::time_point deadline) override {
    auto last_arrival = Clock::now();
    for (;;) {
      const auto now = Clock::now();
      if (now >= deadline) return Wait::deadline;
      if (now - last_arrival >= silence) return Wait::silence;
      const auto wait = std::min(last_arrival + silence, deadline) - now;
      const int wait_ms = static_cast<int>(std::max<std::int64_t>(1, std::chrono::ceil<milliseconds>(wait).count()));
      if (!posix::wait_for(fd_, POLLIN, wait_ms)) continue;
      const ssize_t got = ::recv(fd_, datagram_.data(), datagram_.size(), 0);
      if (got < 0) {
        if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
        posix::fail(errno, port_, "reading from the terminal");
      }
      last_arrival = Clock::now();
      const std::size_t size = static_cast<std::size_t>(got);
      if (size < kHeaderSize) continue;  // no packet; a datagram is never a piece of one
      packet = decode_packet(datagram_.data(), size);
      return Wait::done;
    }
  }

  std::uint32_t chunk_size() const override { return kUdpChunkSize; }
  TransportKind kind() const override { return TransportKind::udp; }

 private:
  int fd_;
  std::uint16_t port_;
  Bytes datagram_;
};

}  // namespace

std::unique_ptr<Transport> connect_udp(const std::string& address, std::uint16_t port, int timeout_ms) {
  // A connected datagram socket: only the terminal's datagrams arrive, and a closed port comes
  // back as "refused" on the next call.
  const int fd = posix::connect_socket(address, port, SOCK_DGRAM, timeout_ms);
  auto transport = std::make_unique<UdpTransport>(fd, port);
  const int buffer = 1 << 20;  // a burst of fragments must not overflow the receive queue
  ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
  return transport;
}

}  // namespace zk
