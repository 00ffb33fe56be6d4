#pragma once
// The few socket calls the simulator and the tests' scripted terminals make, on POSIX sockets
// (SimSocketsPosix.cpp) or on Winsock (SimSocketsWin.cpp).
#include <cstddef>
#include <cstdint>
#include <string>

// A file descriptor or a Winsock SOCKET.
using SimSocket = std::uintptr_t;
inline constexpr SimSocket kNoSocket = ~SimSocket{0};

enum class SimSocketKind { stream, datagram };

// A UDP peer, both numbers in network byte order.
struct SimPeer {
  std::uint32_t address = 0;
  std::uint16_t port = 0;
};

// True for a dotted-quad IPv4 address.
bool is_ipv4_text(const std::string& text);
// Bound to address:port (port 0: the system's choice) and, for a stream, listening. kNoSocket
// when that failed, with the system's reason in `error`.
SimSocket bind_socket(SimSocketKind kind, const std::string& address, std::uint16_t port, std::string& error);
std::uint16_t port_of(SimSocket socket);
bool wait_readable(SimSocket socket, int timeout_ms);
// Waits up to `timeout_ms` until `first` or `second` is readable (a closed or failed connection
// counts as readable); false on time-out. `first_ready`/`second_ready` say which.
bool wait_readable(SimSocket first, SimSocket second, int timeout_ms, bool& first_ready, bool& second_ready);
// The next connection of a listening socket, or kNoSocket.
SimSocket accept_connection(SimSocket listener);
// Bytes received (>0), 0 when the peer closed, <0 when the connection failed.
long receive_some(SimSocket socket, std::uint8_t* buffer, std::size_t capacity);
// Bytes sent (>0), or <=0 when the connection failed; never raises a signal.
long send_some(SimSocket socket, const std::uint8_t* bytes, std::size_t size);
// One datagram and its sender; <0 when none could be read.
long receive_datagram(SimSocket socket, std::uint8_t* buffer, std::size_t capacity, SimPeer& from);
// A datagram that cannot go is lost, as on a network.
void send_datagram(SimSocket socket, const std::uint8_t* bytes, std::size_t size, const SimPeer& to);
void set_no_delay(SimSocket socket);
void shut_down(SimSocket socket);
// No more bytes from this side; the peer's still arrive.
void shut_down_sending(SimSocket socket);
void close_socket(SimSocket socket);
