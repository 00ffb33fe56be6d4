#include "SimServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>

#include "SimLink.h"
#include "SimSession.h"
#include "SimSessionIds.h"
#include "platform/zk/ZkClient.h"

namespace {

bool wait_readable(int fd, int timeout_ms) {
  pollfd p{fd, POLLIN, 0};
  int ready;
  do ready = ::poll(&p, 1, timeout_ms);
  while (ready < 0 && errno == EINTR);
  return ready > 0;
}

void serve_connection(int fd, const SimOptions& options, const SimTables& tables, SimSessionIds& ids) {
  const int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  SimLink link(fd, options);
  SimSession session(options, tables, ids, link);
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

int listening_socket(const SimOptions& options) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(options.port);
  if (::inet_pton(AF_INET, options.listen_address.c_str(), &address.sin_addr) != 1) {
    std::fprintf(stderr, "zorvik-termsim: not an IPv4 address: %s\n", options.listen_address.c_str());
    return -1;
  }
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 64) != 0) {
    std::fprintf(stderr, "zorvik-termsim: cannot listen on %s:%u: %s\n", options.listen_address.c_str(),
                 static_cast<unsigned>(options.port), std::strerror(errno));
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

int run_server(const SimOptions& options, const SimTables& tables) {
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGTERM);
  sigaddset(&stop_signals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);  // inherited by every connection thread
  const int stop_fd = ::signalfd(-1, &stop_signals, SFD_CLOEXEC);

  const int listen_fd = listening_socket(options);
  if (listen_fd < 0) return 1;
  sockaddr_in bound{};
  socklen_t length = sizeof bound;
  ::getsockname(listen_fd, reinterpret_cast<sockaddr*>(&bound), &length);
  std::printf("listening on %s:%u\n", options.listen_address.c_str(), static_cast<unsigned>(ntohs(bound.sin_port)));
  std::fflush(stdout);

  SimSessionIds ids;
  for (;;) {
    pollfd watched[2] = {{listen_fd, POLLIN, 0}, {stop_fd, POLLIN, 0}};
    if (::poll(watched, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return 1;
    }
    if (watched[1].revents) break;
    if (watched[0].revents & POLLIN) {
      const int client = ::accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) continue;
      std::thread(serve_connection, client, std::cref(options), std::cref(tables), std::ref(ids)).detach();
    }
  }
  ::close(listen_fd);
  // Connection threads may still be running; leave without tearing down what they use.
  std::fflush(stdout);
  std::_Exit(0);
}
