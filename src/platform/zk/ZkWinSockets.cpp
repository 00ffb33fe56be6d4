#include "platform/zk/ZkWinSockets.h"

#include "platform/winsock/Winsock.h"
#include "platform/zk/ZkReasons.h"

namespace zk::win {
namespace {

bool usable_address_text(const std::string& address) {
  if (address.empty() || address.size() > 253) return false;
  for (unsigned char c : address)
    if (c <= 0x20 || c >= 0x7F) return false;
  return true;
}

void start_winsock() {
  try {
    winsock::ensure_started();
  } catch (const winsock::Unavailable& failure) {
    throw Error(failure.what());
  }
}

}  // namespace

int remaining_ms(Clock::time_point deadline) {
  if (deadline == Clock::time_point::max()) return 1000000;
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  if (left <= 0) return 0;
  return left > 1000000 ? 1000000 : static_cast<int>(left);
}

bool wait_for(SOCKET socket, Ready ready, int timeout_ms) {
  // select() rather than WSAPoll: WSAPoll of older Windows 10 builds never reports a refused
  // non-blocking connect. A failed connect shows in the exception set.
  fd_set wanted;
  fd_set failed;
  FD_ZERO(&wanted);
  FD_ZERO(&failed);
  FD_SET(socket, &wanted);
  FD_SET(socket, &failed);
  timeval limit{timeout_ms / 1000, (timeout_ms % 1000) * 1000};
  const int count = ready == Ready::readable ? ::select(0, &wanted, nullptr, &failed, &limit)
                                             : ::select(0, nullptr, &wanted, &failed, &limit);
  if (count == SOCKET_ERROR) {
    throw Error("waiting on the terminal failed: " + winsock::error_text(WSAGetLastError()));
  }
  return count > 0;
}

IN_ADDR resolve(const std::string& address) {
  if (!usable_address_text(address)) throw Error("not a terminal address: \"" + address + "\"");
  start_winsock();
  IN_ADDR numeric{};
  if (::inet_pton(AF_INET, address.c_str(), &numeric) == 1) return numeric;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const int rc = ::getaddrinfo(address.c_str(), nullptr, &hints, &found);
  if (rc != 0 || !found) {
    throw Error("cannot resolve terminal address \"" + address + "\": " + winsock::error_text(rc));
  }
  const IN_ADDR result = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr;
  ::freeaddrinfo(found);
  return result;
}

void fail(int error, std::uint16_t port, const char* doing) {
  switch (error) {
    case WSAECONNREFUSED: throw Error(reason::port_closed(port), Failure::refused);
    case WSAECONNRESET:
    case WSAECONNABORTED: throw Error(reason::kReset, Failure::closed);
    case WSAENOTCONN:
    case WSAESHUTDOWN: throw Error(reason::kClosed, Failure::closed);
    case WSAETIMEDOUT: throw Error(reason::kTimedOut, Failure::timed_out);
    case WSAEHOSTUNREACH:
    case WSAENETUNREACH: throw Error("no route to the terminal");
    default: throw Error(std::string(doing) + " failed: " + winsock::error_text(error));
  }
}

SOCKET connect_socket(const std::string& address, std::uint16_t port, int type, int timeout_ms) {
  sockaddr_in target{};
  target.sin_family = AF_INET;
  target.sin_port = htons(port);
  target.sin_addr = resolve(address);

  const SOCKET socket = ::socket(AF_INET, type, 0);
  if (socket == INVALID_SOCKET) {
    throw Error("cannot open a socket: " + winsock::error_text(WSAGetLastError()));
  }
  try {
    u_long non_blocking = 1;
    if (::ioctlsocket(socket, FIONBIO, &non_blocking) != 0) fail(WSAGetLastError(), port, "opening a socket");
    if (::connect(socket, reinterpret_cast<const sockaddr*>(&target), sizeof target) != 0) {
      const int error = WSAGetLastError();
      if (error != WSAEWOULDBLOCK) fail(error, port, "connecting to the terminal");
      if (!wait_for(socket, Ready::writable, timeout_ms)) throw Error(reason::kTimedOut, Failure::timed_out);
      int failure = 0;
      int length = sizeof failure;
      ::getsockopt(socket, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&failure), &length);
      if (failure != 0) fail(failure, port, "connecting to the terminal");
    }
  } catch (...) {
    ::closesocket(socket);
    throw;
  }
  return socket;
}

}  // namespace zk::win
