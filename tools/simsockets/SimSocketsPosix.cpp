/*
 * Carries out the simulator's socket calls on POSIX sockets, with a file descriptor held in each
 * SimSocket. A socket starts in bind_socket or accept_connection, is waited on and read or written
 * through the calls between, and belongs to the caller until close_socket. Nothing is kept between
 * calls. Waits and transfers on a connection start again when a signal interrupts them, so that a
 * signal is not taken for a failed connection.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "SimSockets.h"

namespace {

// kNoSocket, all bits set, becomes -1 here, which no open descriptor has.
int fd_of(SimSocket socket) { return static_cast<int>(socket); }

// SimPeer already holds network byte order, so nothing is converted; another htons would swap the
// port's bytes on a little-endian machine.
sockaddr_in peer_address(const SimPeer& peer) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = peer.address;
  address.sin_port = peer.port;
  return address;
}

}  // namespace

bool is_ipv4_text(const std::string& text) {
  in_addr address{};
  // inet_pton wants all four parts: "127.1" and host names give 0.
  return ::inet_pton(AF_INET, text.c_str(), &address) == 1;
}

SimSocket bind_socket(SimSocketKind kind, const std::string& address, std::uint16_t port, std::string& error) {
  sockaddr_in where{};
  where.sin_family = AF_INET;
  where.sin_port = htons(port);
  ::inet_pton(AF_INET, address.c_str(), &where.sin_addr);
  const bool stream = kind == SimSocketKind::stream;
  // SOCK_CLOEXEC keeps the socket from being inherited by programs this process starts.
  const int fd = ::socket(AF_INET, (stream ? SOCK_STREAM : SOCK_DGRAM) | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    error = std::strerror(errno);
    return kNoSocket;
  }
  // Set before bind, where it takes effect: a restarted simulator can take its port again while
  // old connections are still in TIME_WAIT.
  const int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  // listen is called only for a stream, and only once bind has worked.
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&where), sizeof where) != 0 || (stream && ::listen(fd, 64) != 0)) {
    // errno is read before close, which may overwrite it.
    error = std::strerror(errno);
    ::close(fd);
    return kNoSocket;
  }
  return static_cast<SimSocket>(fd);
}

std::uint16_t port_of(SimSocket socket) {
  sockaddr_in bound{};
  socklen_t length = sizeof bound;
  ::getsockname(fd_of(socket), reinterpret_cast<sockaddr*>(&bound), &length);
  // After a bind to port 0 this is the port the system chose. If getsockname fails, the zeroed
  // address gives 0.
  return ntohs(bound.sin_port);
}

bool wait_readable(SimSocket socket, int timeout_ms) {
  pollfd p{fd_of(socket), POLLIN, 0};
  int ready;
  // Each retry starts with the full timeout, so signals can lengthen the wait. A negative timeout
  // waits without limit.
  do ready = ::poll(&p, 1, timeout_ms);
  while (ready < 0 && errno == EINTR);
  return ready > 0;
}

bool wait_readable(SimSocket first, SimSocket second, int timeout_ms, bool& first_ready, bool& second_ready) {
  pollfd p[2] = {{fd_of(first), POLLIN, 0}, {fd_of(second), POLLIN, 0}};
  int ready;
  do ready = ::poll(p, 2, timeout_ms);
  while (ready < 0 && errno == EINTR);
  // poll reports POLLHUP and POLLERR without being asked. They count as readable, so the caller
  // goes on to receive_some and learns there that the connection ended.
  first_ready = ready > 0 && (p[0].revents & (POLLIN | POLLHUP | POLLERR));
  second_ready = ready > 0 && (p[1].revents & (POLLIN | POLLHUP | POLLERR));
  return ready > 0;
}

SimSocket accept_connection(SimSocket listener) {
  const int fd = ::accept4(fd_of(listener), nullptr, nullptr, SOCK_CLOEXEC);
  return fd < 0 ? kNoSocket : static_cast<SimSocket>(fd);
}

long receive_some(SimSocket socket, std::uint8_t* buffer, std::size_t capacity) {
  ssize_t got;
  do got = ::recv(fd_of(socket), buffer, capacity, 0);
  while (got < 0 && errno == EINTR);
  return static_cast<long>(got);
}

long send_some(SimSocket socket, const std::uint8_t* bytes, std::size_t size) {
  ssize_t sent;
  // With MSG_NOSIGNAL a send to a closed connection fails with an error instead of raising
  // SIGPIPE, which by default ends the process. Fewer bytes than `size` may go out; the caller has
  // to send the rest.
  do sent = ::send(fd_of(socket), bytes, size, MSG_NOSIGNAL);
  while (sent < 0 && errno == EINTR);
  return static_cast<long>(sent);
}

long receive_datagram(SimSocket socket, std::uint8_t* buffer, std::size_t capacity, SimPeer& from) {
  sockaddr_in sender{};
  socklen_t sender_size = sizeof sender;
  const ssize_t got = ::recvfrom(fd_of(socket), buffer, capacity, 0, reinterpret_cast<sockaddr*>(&sender),
                                 &sender_size);
  // Copied in network byte order, so the peer can be passed straight to send_datagram for a reply.
  // After a failed read both numbers are 0.
  from = SimPeer{sender.sin_addr.s_addr, sender.sin_port};
  return static_cast<long>(got);
}

void send_datagram(SimSocket socket, const std::uint8_t* bytes, std::size_t size, const SimPeer& to) {
  const sockaddr_in address = peer_address(to);
  ssize_t sent;
  do sent = ::sendto(fd_of(socket), bytes, size, 0, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  while (sent < 0 && errno == EINTR);
}

void set_no_delay(SimSocket socket) {
  // Turns off Nagle's algorithm, so small packets leave at once.
  const int one = 1;
  ::setsockopt(fd_of(socket), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

// Ends both directions but keeps the descriptor; close_socket is still needed.
void shut_down(SimSocket socket) { ::shutdown(fd_of(socket), SHUT_RDWR); }

void shut_down_sending(SimSocket socket) { ::shutdown(fd_of(socket), SHUT_WR); }

void close_socket(SimSocket socket) { ::close(fd_of(socket)); }
