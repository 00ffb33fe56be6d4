// What every platform's socket layer shares: the address lookup, the bounded connect and the
// operator's words for a failure. The system calls themselves are in the platform files.
#include "platform/zk/ZkSockets.h"

#include "platform/zk/ZkReasons.h"

namespace zk::net {
namespace {

std::uint32_t resolve(const std::string& address) {
  if (!usable_address_text(address)) throw Error("not a terminal address: \"" + address + "\"");
  if (const auto numeric = os::numeric_address(address)) return *numeric;
  std::string why;
  if (const auto found = os::look_up(address, why)) return *found;
  throw Error("cannot resolve terminal address \"" + address + "\": " + why);
}

}  // namespace

void fail(int error, std::uint16_t port, const char* doing) {
  switch (os::fault_of(error)) {
    case Fault::refused: throw Error(reason::port_closed(port), Failure::refused);
    case Fault::reset: throw Error(reason::kReset, Failure::closed);
    case Fault::closed: throw Error(reason::kClosed, Failure::closed);
    case Fault::timed_out: throw Error(reason::kTimedOut, Failure::timed_out);
    case Fault::unreachable: throw Error("no route to the terminal");
    case Fault::other: break;
  }
  throw Error(std::string(doing) + " failed: " + os::error_text(error));
}

Socket::Socket(const std::string& address, std::uint16_t port, Kind kind, int timeout_ms)
    : handle_(os::open(kind)), port_(port), kind_(kind) {
  try {
    const std::uint32_t target = resolve(address);
    if (const int error = os::begin_connect(handle_, target, port); error != 0)
      fail(error, port, "connecting to the terminal");
    if (!os::wait(handle_, Ready::writable, timeout_ms)) throw Error(reason::kTimedOut, Failure::timed_out);
    if (const int error = os::connect_error(handle_); error != 0) fail(error, port, "connecting to the terminal");
  } catch (...) {
    os::close(handle_);
    throw;
  }
}

Socket::~Socket() { os::close(handle_); }

bool Socket::wait(Ready ready, int timeout_ms) const {
  if (os::wait(handle_, ready, timeout_ms)) return true;
  // A datagram socket's "port unreachable" that the system kept as the socket's pending error
  // without reporting the socket ready (wine's Winsock does so; Windows and Linux report it as
  // ready, and the next read fails): the port is closed all the same.
  if (kind_ == Kind::datagram) {
    if (const int error = os::connect_error(handle_); error != 0)
      fail(os::datagram_error(error), port_, "reading from the terminal");
  }
  return false;
}

std::size_t Socket::send_some(const std::uint8_t* bytes, std::size_t size) {
  int error = 0;
  const long sent = os::send(handle_, bytes, size, error);
  if (sent < 0) fail(kind_ == Kind::datagram ? os::datagram_error(error) : error, port_, "sending to the terminal");
  if (kind_ == Kind::datagram && sent > 0 && static_cast<std::size_t>(sent) != size)
    throw Error("the packet did not fit one datagram");
  return static_cast<std::size_t>(sent);
}

std::size_t Socket::receive_some(std::uint8_t* buffer, std::size_t capacity) {
  int error = 0;
  const long got = os::receive(handle_, buffer, capacity, error);
  if (got < 0) fail(kind_ == Kind::datagram ? os::datagram_error(error) : error, port_, "reading from the terminal");
  if (got == 0 && error == 0 && kind_ == Kind::stream) throw Error(reason::kClosed, Failure::closed);
  return static_cast<std::size_t>(got);
}

}  // namespace zk::net
