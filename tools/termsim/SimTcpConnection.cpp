#include "SimTcpConnection.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "SimTcpLink.h"
#include "platform/zk/ZkClient.h"

namespace {

bool wait_readable(int fd, int timeout_ms) {
  pollfd p{fd, POLLIN, 0};
  int ready;
  do ready = ::poll(&p, 1, timeout_ms);
  while (ready < 0 && errno == EINTR);
  return ready > 0;
}

}  // namespace

void serve_tcp_connection(int fd, const SimTerminal& terminal) {
  const SimOptions& options = terminal.options;
  const int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  SimTcpLink link(fd, options);
  SimSession session(terminal, SimCarrier::Stream, link);
  zk::FrameReader reader(1u << 20);
  std::vector<std::uint8_t> buffer(64 * 1024);
  bool first_frame_seen = false;
  try {
    for (;;) {
      if (!first_frame_seen && !wait_readable(fd, options.first_frame_timeout_ms)) break;
      const ssize_t got = ::recv(fd, buffer.data(), buffer.size(), 0);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      if (options.refuse) continue;  // takes the bytes, never answers
      reader.append(buffer.data(), static_cast<std::size_t>(got));
      bool checksum_ok = false;
      bool open = true;
      while (open) {
        std::optional<zk::Packet> packet = reader.next(checksum_ok);
        if (!packet) break;
        first_frame_seen = true;
        open = session.handle(*packet, checksum_ok);
      }
      if (!open) break;
    }
  } catch (const zk::Error&) {
    // A frame without the tag or with an impossible length: drop the connection.
  }
  ::close(fd);
}
