#include "SimServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <thread>

#include "SimPunches.h"
#include "SimSession.h"
#include "SimSessionIds.h"
#include "SimTcpConnection.h"
#include "SimUdpService.h"

namespace {

struct Sockets {
  int tcp = -1;
  int udp = -1;
  std::uint16_t port = 0;
};

int bound_socket(int type, const sockaddr_in& address) {
  const int fd = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
  const int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      (type == SOCK_STREAM && ::listen(fd, 64) != 0)) {
    const int error = errno;
    ::close(fd);
    errno = error;
    return -1;
  }
  return fd;
}

std::uint16_t port_of(int fd) {
  sockaddr_in bound{};
  socklen_t length = sizeof bound;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length);
  return ntohs(bound.sin_port);
}

// Both on one port number; with port 0 the system's choice for TCP is tried for UDP until one
// is free for both.
bool open_sockets(const SimOptions& options, Sockets& sockets) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  if (::inet_pton(AF_INET, options.listen_address.c_str(), &address.sin_addr) != 1) {
    std::fprintf(stderr, "zorvik-termsim: not an IPv4 address: %s\n", options.listen_address.c_str());
    return false;
  }
  const int attempts = options.port == 0 && serves_tcp(options) && serves_udp(options) ? 50 : 1;
  for (int attempt = 0; attempt < attempts; ++attempt) {
    address.sin_port = htons(options.port);
    if (serves_tcp(options)) {
      sockets.tcp = bound_socket(SOCK_STREAM, address);
      if (sockets.tcp < 0) break;
      address.sin_port = htons(port_of(sockets.tcp));
    }
    if (!serves_udp(options)) {
      sockets.port = port_of(sockets.tcp);
      return true;
    }
    sockets.udp = bound_socket(SOCK_DGRAM, address);
    if (sockets.udp >= 0) {
      sockets.port = port_of(sockets.udp);
      return true;
    }
    if (sockets.tcp >= 0) ::close(sockets.tcp);
    sockets.tcp = -1;
  }
  std::fprintf(stderr, "zorvik-termsim: cannot listen on %s:%u: %s\n", options.listen_address.c_str(),
               static_cast<unsigned>(options.port), std::strerror(errno));
  return false;
}

void add_punches_forever(const SimOptions& options, SimLog& log, const SimClock& clock) {
  const auto every = std::chrono::milliseconds(options.add_punch_every_ms);
  for (auto next = std::chrono::steady_clock::now() + every;; next += every) {
    std::this_thread::sleep_until(next);
    log.add(SimPunch{log.next_user(), clock.now()});
  }
}

void reread_punch_file(const SimOptions& options, SimLog& log) {
  if (options.punches_file.empty()) return;
  try {
    log.replace(load_punches(options.punches_file));
    std::fprintf(stderr, "zorvik-termsim: re-read %s\n", options.punches_file.c_str());
  } catch (const std::exception& error) {
    std::fprintf(stderr, "zorvik-termsim: kept the log: %s\n", error.what());
  }
}

}  // namespace

int run_server(const SimOptions& options, SimLog& log, const SimClock& clock) {
  sigset_t handled;
  sigemptyset(&handled);
  sigaddset(&handled, SIGTERM);
  sigaddset(&handled, SIGINT);
  sigaddset(&handled, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &handled, nullptr);  // inherited by every thread started below
  const int signal_fd = ::signalfd(-1, &handled, SFD_CLOEXEC);

  Sockets sockets;
  if (!open_sockets(options, sockets)) return 1;
  std::printf("listening on %s:%u\n", options.listen_address.c_str(), static_cast<unsigned>(sockets.port));
  std::fflush(stdout);

  SimSessionIds ids(options.single_session);
  const SimTerminal terminal{options, log, ids, clock};
  if (sockets.udp >= 0) std::thread(serve_udp, sockets.udp, std::cref(terminal)).detach();
  if (options.add_punch_every_ms > 0)
    std::thread(add_punches_forever, std::cref(options), std::ref(log), std::cref(clock)).detach();

  for (;;) {
    pollfd watched[2] = {{signal_fd, POLLIN, 0}, {sockets.tcp, POLLIN, 0}};
    if (::poll(watched, sockets.tcp >= 0 ? 2 : 1, -1) < 0) {
      if (errno == EINTR) continue;
      return 1;
    }
    if (watched[0].revents & POLLIN) {
      signalfd_siginfo info{};
      if (::read(signal_fd, &info, sizeof info) != sizeof info) continue;
      if (info.ssi_signo != SIGHUP) break;
      reread_punch_file(options, log);
    }
    if (sockets.tcp >= 0 && (watched[1].revents & POLLIN)) {
      const int client = ::accept4(sockets.tcp, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) continue;
      std::thread(serve_tcp_connection, client, std::cref(terminal)).detach();
    }
  }
  // Connection threads may still be running; leave without tearing down what they use.
  std::fflush(stdout);
  std::_Exit(0);
}
