// The transports' socket calls on Winsock.
#include "platform/zk/ZkSockets.h"

// winsock2.h before ws2tcpip.h
// clang-format off
#include <winsock2.h>
#include <ws2tcpip.h>
// clang-format on

#include "platform/winsock/Winsock.h"
#include "platform/zk/ZkReasons.h"

namespace zk::net {
namespace {

// Carries out the os calls and the Socket option methods on Winsock, with the handle crossing the
// interface as an integer that socket_of turns back into a SOCKET. The address calls and open
// start Winsock themselves. A connection goes through open, begin_connect, a wait for writable and
// then connect_error, which tells how it ended. After that, send and receive report "not now" as 0
// bytes and real failures as -1 with the system's code, which fault_of sorts for the operator's
// words.
SOCKET socket_of(std::uintptr_t handle) { return static_cast<SOCKET>(handle); }

// Turns winsock::Unavailable into zk::Error, so callers of this layer have one failure type to
// catch.
void start_winsock() {
  try {
    winsock::ensure_started();
  } catch (const winsock::Unavailable& failure) {
    throw Error(failure.what());
  }
}

// An interrupted call counts as "not now" too: the caller waits and tries again.
bool would_block(int error) { return error == WSAEWOULDBLOCK || error == WSAEINTR; }

}  // namespace

namespace os {

std::optional<std::uint32_t> numeric_address(const std::string& address) {
  start_winsock();
  IN_ADDR numeric{};
  // Only 1 means a valid dotted quad. Other text gives nullopt, which sends resolve on to the name
  // lookup.
  if (::InetPtonA(AF_INET, address.c_str(), &numeric) != 1) return std::nullopt;
  return numeric.S_un.S_addr;
}

// The wide-character lookup: the one Windows names as current. Host texts are ASCII here.
std::optional<std::uint32_t> look_up(const std::string& host, std::string& why) {
  start_winsock();
  // Widening byte by byte is right only for ASCII; resolve has already refused other texts.
  const std::wstring name(host.begin(), host.end());
  ADDRINFOW hints{};
  hints.ai_family = AF_INET;
  ADDRINFOW* found = nullptr;
  if (const int rc = ::GetAddrInfoW(name.c_str(), nullptr, &hints, &found); rc != 0 || !found) {
    why = winsock::error_text(rc);
    return std::nullopt;
  }
  // The first address found is the one used, copied out before the list is freed.
  const std::uint32_t result = reinterpret_cast<const SOCKADDR_IN*>(found->ai_addr)->sin_addr.S_un.S_addr;
  ::FreeAddrInfoW(found);
  return result;
}

std::uintptr_t open(Kind kind) {
  start_winsock();
  const SOCKET socket = ::socket(AF_INET, kind == Kind::stream ? SOCK_STREAM : SOCK_DGRAM, 0);
  if (socket == INVALID_SOCKET) throw Error("cannot open a socket: " + winsock::error_text(WSAGetLastError()));
  u_long non_blocking = 1;
  if (::ioctlsocket(socket, FIONBIO, &non_blocking) != 0) {
    // Saved before closesocket, which may replace the last error.
    const int error = WSAGetLastError();
    ::closesocket(socket);
    throw Error("cannot open a socket: " + winsock::error_text(error));
  }
  return static_cast<std::uintptr_t>(socket);
}

void close(std::uintptr_t handle) { ::closesocket(socket_of(handle)); }

int begin_connect(std::uintptr_t handle, std::uint32_t address, std::uint16_t port) {
  // The port comes in host order and is swapped here; the address is already in network order.
  SOCKADDR_IN target{AF_INET, htons(port), {}, {}};
  target.sin_addr.S_un.S_addr = address;
  if (::WSAConnect(socket_of(handle), reinterpret_cast<const SOCKADDR*>(&target), sizeof target, nullptr, nullptr,
                   nullptr, nullptr) == 0)
    return 0;
  const int error = WSAGetLastError();
  // "Would block" means the connect is under way; its result comes later from connect_error.
  return error == WSAEWOULDBLOCK ? 0 : error;
}

// Reading SO_ERROR also clears it, so a pending error is handed out once and the caller must act
// on it.
int connect_error(std::uintptr_t handle) {
  int failure = 0;
  int length = sizeof failure;
  ::getsockopt(socket_of(handle), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&failure), &length);
  return failure;
}

// select() rather than WSAPoll: WSAPoll of older Windows 10 builds never reports a refused
// non-blocking connect. A failed connect shows in the exception set.
bool wait(std::uintptr_t handle, Ready ready, int timeout_ms) {
  fd_set wanted;
  fd_set failed;
  // select() overwrites the sets, so they are built anew for each call.
  FD_ZERO(&wanted);
  FD_ZERO(&failed);
  FD_SET(socket_of(handle), &wanted);
  FD_SET(socket_of(handle), &failed);
  // 2500 ms becomes 2 s and 500000 microseconds.
  timeval limit{timeout_ms / 1000, (timeout_ms % 1000) * 1000};
  const int count = ready == Ready::readable ? ::select(0, &wanted, nullptr, &failed, &limit)
                                             : ::select(0, nullptr, &wanted, &failed, &limit);
  if (count == SOCKET_ERROR) throw Error("waiting on the terminal failed: " + winsock::error_text(WSAGetLastError()));
  // Also true when only the exception set fired: true means "look now", and the following
  // connect_error or receive tells success from failure.
  return count > 0;
}

Fault fault_of(int error) {
  switch (error) {
    case WSAECONNREFUSED: return Fault::refused;
    case WSAECONNRESET:
    case WSAECONNABORTED: return Fault::reset;
    case WSAENOTCONN:
    case WSAESHUTDOWN: return Fault::closed;
    case WSAETIMEDOUT: return Fault::timed_out;
    case WSAEHOSTUNREACH:
    case WSAENETUNREACH: return Fault::unreachable;
    // For these, fail falls back to the system's own text.
    default: return Fault::other;
  }
}

long send(std::uintptr_t handle, const std::uint8_t* bytes, std::size_t size, int& error) {
  const int piece = static_cast<int>(std::min<std::size_t>(size, 1 << 30));
  const int sent = ::send(socket_of(handle), reinterpret_cast<const char*>(bytes), piece, 0);
  error = sent == SOCKET_ERROR ? WSAGetLastError() : 0;
  // A stream may take fewer bytes than offered and the caller sends the rest; for a datagram
  // send_some treats that as an error.
  return sent == SOCKET_ERROR && would_block(error) ? 0 : sent;
}

long receive(std::uintptr_t handle, std::uint8_t* buffer, std::size_t capacity, int& error) {
  const int size = static_cast<int>(std::min<std::size_t>(capacity, 1 << 30));
  const int got = ::recv(socket_of(handle), reinterpret_cast<char*>(buffer), size, 0);
  error = got == SOCKET_ERROR ? WSAGetLastError() : 0;
  // 0 with `error` set means nothing is there now. 0 with `error` 0 is recv's own zero, which
  // receive_some reports as closed on a stream.
  return got == SOCKET_ERROR && would_block(error) ? 0 : got;
}

// On a connected datagram socket Windows reports the ICMP "port unreachable" of an earlier send
// as WSAECONNRESET: nothing listens there.
int datagram_error(int error) { return error == WSAECONNRESET ? WSAECONNREFUSED : error; }

std::string error_text(int error) { return winsock::error_text(error); }

}  // namespace os

// TcpStream asks for this only once a low-water mark is accepted, which set_low_water_mark below
// never does.
std::size_t Socket::queued() const {
  u_long bytes = 0;
  return ::ioctlsocket(socket_of(handle_), FIONREAD, &bytes) == 0 ? static_cast<std::size_t>(bytes) : 0;
}

// Winsock has no receive low-water mark: a read wakes once per arriving segment.
bool Socket::set_low_water_mark(std::size_t /*bytes*/) { return false; }

void Socket::set_no_delay() {
  const BOOL one = TRUE;
  ::setsockopt(socket_of(handle_), IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one), sizeof one);
}

// The result is not checked, so a refused size leaves the socket usable with the buffer it had.
void Socket::set_receive_buffer(int bytes) {
  ::setsockopt(socket_of(handle_), SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&bytes), sizeof bytes);
}

}  // namespace zk::net
