/*
 * Carries out the simulator's socket calls on Winsock, with a SOCKET held in each SimSocket.
 * Winsock has to be running before it is used, so the functions that need no existing socket start
 * it; the others get a socket that could only be made after that. Waiting goes through select, and
 * byte counts are narrowed to the int that Winsock takes. A socket belongs to the caller until
 * close_socket.
 */
#include "SimSockets.h"

// winsock2.h before ws2tcpip.h
// clang-format off
#include <winsock2.h>
#include <ws2tcpip.h>
// clang-format on

#include "platform/winsock/Winsock.h"

namespace {

SOCKET handle_of(SimSocket socket) { return static_cast<SOCKET>(socket); }

// Winsock takes lengths as int, where a size of 3 GiB would turn negative. The cap is 2^30 bytes;
// a stream's caller sees from the returned count that less was moved.
int clamp_size(std::size_t size) { return static_cast<int>(size > (1u << 30) ? (1u << 30) : size); }

}  // namespace

bool is_ipv4_text(const std::string& text) {
  // May be called before any socket is bound, so it cannot count on Winsock having been started.
  winsock::ensure_started();
  IN_ADDR address{};
  return ::inet_pton(AF_INET, text.c_str(), &address) == 1;
}

// Bound with the Winsock calls; no SO_REUSEADDR: on Windows it would let a second simulator take
// the same address and port.
SimSocket bind_socket(SimSocketKind kind, const std::string& address, std::uint16_t port, std::string& error) {
  winsock::ensure_started();
  SOCKADDR_IN where{AF_INET, htons(port), {}, {}};
  ::InetPtonA(AF_INET, address.c_str(), &where.sin_addr);
  const bool stream = kind == SimSocketKind::stream;
  // WSA_FLAG_OVERLAPPED gives the same kind of socket as a plain socket() call.
  const SOCKET socket = ::WSASocketW(AF_INET, stream ? SOCK_STREAM : SOCK_DGRAM, 0, nullptr, 0, WSA_FLAG_OVERLAPPED);
  // The chain stops at the first step that fails, so the error fetched below belongs to that step.
  const bool bound = socket != INVALID_SOCKET &&
                     ::bind(socket, reinterpret_cast<const SOCKADDR*>(&where), sizeof where) == 0 &&
                     (!stream || ::listen(socket, 64) == 0);
  if (bound) return static_cast<SimSocket>(socket);
  // Fetched before closesocket, which may replace the last error.
  error = winsock::error_text(WSAGetLastError());
  if (socket != INVALID_SOCKET) ::closesocket(socket);
  return kNoSocket;
}

std::uint16_t port_of(SimSocket socket) {
  SOCKADDR_STORAGE bound{};
  int length = sizeof bound;
  ::getsockname(handle_of(socket), reinterpret_cast<SOCKADDR*>(&bound), &length);
  // SS_PORT reads the port from the general address structure. If getsockname fails, the zeroed
  // structure gives 0.
  return ::ntohs(SS_PORT(&bound));
}

bool wait_readable(SimSocket socket, int timeout_ms) {
  // select overwrites the set with the sockets that are ready, so it is built anew for each call.
  fd_set readable;
  FD_ZERO(&readable);
  FD_SET(handle_of(socket), &readable);
  // Whole seconds and the remaining microseconds: 1500 ms becomes 1 s and 500000 µs.
  timeval limit{timeout_ms / 1000, (timeout_ms % 1000) * 1000};
  // Winsock ignores the first argument. A null limit waits without end, which a negative timeout
  // asks for; a failed select counts as not readable.
  return ::select(0, &readable, nullptr, nullptr, timeout_ms < 0 ? nullptr : &limit) > 0;
}

bool wait_readable(SimSocket first, SimSocket second, int timeout_ms, bool& first_ready, bool& second_ready) {
  fd_set readable;
  FD_ZERO(&readable);
  FD_SET(handle_of(first), &readable);
  FD_SET(handle_of(second), &readable);
  timeval limit{timeout_ms / 1000, (timeout_ms % 1000) * 1000};
  const bool ready = ::select(0, &readable, nullptr, nullptr, timeout_ms < 0 ? nullptr : &limit) > 0;
  // On a time-out or a failure both flags become false, without relying on what select left in the
  // set.
  first_ready = ready && FD_ISSET(handle_of(first), &readable);
  second_ready = ready && FD_ISSET(handle_of(second), &readable);
  return ready;
}

SimSocket accept_connection(SimSocket listener) {
  const SOCKET socket = ::accept(handle_of(listener), nullptr, nullptr);
  // INVALID_SOCKET is translated by name, so callers need to know only kNoSocket.
  return socket == INVALID_SOCKET ? kNoSocket : static_cast<SimSocket>(socket);
}

long receive_some(SimSocket socket, std::uint8_t* buffer, std::size_t capacity) {
  // SOCKET_ERROR is -1, so a failure already fits the promised negative result.
  return ::recv(handle_of(socket), reinterpret_cast<char*>(buffer), clamp_size(capacity), 0);
}

long send_some(SimSocket socket, const std::uint8_t* bytes, std::size_t size) {
  // No flag against signals is needed, as Winsock raises none when the peer is gone.
  return ::send(handle_of(socket), reinterpret_cast<const char*>(bytes), clamp_size(size), 0);
}

long receive_datagram(SimSocket socket, std::uint8_t* buffer, std::size_t capacity, SimPeer& from) {
  sockaddr_in sender{};
  int sender_size = sizeof sender;
  // A datagram larger than the buffer counts as an error on Winsock and gives a negative result,
  // where POSIX returns the part that fitted. Winsock may also report here that an earlier
  // datagram met a closed port, so a negative result does not mean the socket is finished.
  const int got = ::recvfrom(handle_of(socket), reinterpret_cast<char*>(buffer), clamp_size(capacity), 0,
                             reinterpret_cast<sockaddr*>(&sender), &sender_size);
  // Both numbers stay in network byte order, which send_datagram puts back unchanged.
  from = SimPeer{sender.sin_addr.S_un.S_addr, sender.sin_port};
  return got;
}

void send_datagram(SimSocket socket, const std::uint8_t* bytes, std::size_t size, const SimPeer& to) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.S_un.S_addr = to.address;
  address.sin_port = to.port;
  ::sendto(handle_of(socket), reinterpret_cast<const char*>(bytes), clamp_size(size), 0,
           reinterpret_cast<const sockaddr*>(&address), sizeof address);
}

void set_no_delay(SimSocket socket) {
  // Winsock expects a BOOL here, passed as a char pointer.
  const BOOL one = TRUE;
  ::setsockopt(handle_of(socket), IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one), sizeof one);
}

void shut_down(SimSocket socket) { ::shutdown(handle_of(socket), SD_BOTH); }

void shut_down_sending(SimSocket socket) { ::shutdown(handle_of(socket), SD_SEND); }

// A SOCKET is no C runtime descriptor, so it takes closesocket instead of close.
void close_socket(SimSocket socket) { ::closesocket(handle_of(socket)); }
