// The TCP transport on Winsock: the byte stream under the framing of ZkStreamTransport.cpp.
// Winsock has no receive low-water mark, so a read wakes once per arriving segment.
#include <algorithm>

#include "platform/zk/ZkReasons.h"
#include "platform/zk/ZkTransport.h"
#include "platform/zk/ZkWinSockets.h"

namespace zk {
namespace {

using std::chrono::milliseconds;

// Gives the framing its byte stream by calling Winsock's send and recv directly on a connected
// socket. connect_tcp connects, wraps the socket in a TcpStream and hands that to framed_stream.
// Both directions try or wait in a loop, treat "would block" as a reason to wait again, and turn
// other errors into exceptions through win::fail, which needs the port for its words.
class TcpStream : public ByteStream {
 public:
  TcpStream(SOCKET socket, std::uint16_t port) : socket_(socket), port_(port) {}

  void write(const std::uint8_t* bytes, std::size_t size, Clock::time_point deadline) override {
    while (size > 0) {
      // Winsock takes the length as an int; the 1 GiB cap keeps the cast positive, and the loop
      // sends the rest.
      const int piece = static_cast<int>(std::min<std::size_t>(size, 1 << 30));
      const int sent = ::send(socket_.get(), reinterpret_cast<const char*>(bytes), piece, 0);
      if (sent > 0) {
        bytes += sent;
        size -= static_cast<std::size_t>(sent);
        continue;
      }
      // Taken at once, since a later Winsock call may overwrite it.
      const int error = WSAGetLastError();
      if (sent == SOCKET_ERROR && error == WSAEWOULDBLOCK) {
        if (!win::wait_for(socket_.get(), win::Ready::writable, win::remaining_ms(deadline)))
          throw Error(reason::kTimedOut, Failure::timed_out);
      } else {
        win::fail(error, port_, "sending to the terminal");
      }
    }
  }

  std::size_t read(std::uint8_t* buffer, std::size_t capacity, Clock::duration silence, Clock::time_point deadline,
                   std::size_t /*expected*/, Wait& outcome) override {
    // Never moved on, because the first bytes end the read: each call has a silence period of its
    // own.
    const auto started = Clock::now();
    const int size = static_cast<int>(std::min<std::size_t>(capacity, 1 << 30));
    for (;;) {
      const auto now = Clock::now();
      // Tested before silence, so when both have run out the outcome is Wait::deadline.
      if (now >= deadline) {
        outcome = Wait::deadline;
        return 0;
      }
      if (now - started >= silence) {
        outcome = Wait::silence;
        return 0;
      }
      const auto wait = std::min(started + silence, deadline) - now;
      // Rounded up, so 1.2 ms waits 2 ms; rounding down could spin through the last fraction.
      const int wait_ms = static_cast<int>(std::max<std::int64_t>(1, std::chrono::ceil<milliseconds>(wait).count()));
      if (!win::wait_for(socket_.get(), win::Ready::readable, wait_ms)) continue;
      const int got = ::recv(socket_.get(), reinterpret_cast<char*>(buffer), size, 0);
      if (got > 0) {
        outcome = Wait::done;
        return static_cast<std::size_t>(got);
      }
      // On a stream, 0 means the terminal closed its side, not that nothing is there yet.
      if (got == 0) throw Error(reason::kClosed, Failure::closed);
      const int error = WSAGetLastError();
      if (error != WSAEWOULDBLOCK && error != WSAEINTR) win::fail(error, port_, "reading from the terminal");
    }
  }

 private:
  win::OwnedSocket socket_;
  std::uint16_t port_;
};

}  // namespace

std::unique_ptr<Transport> connect_tcp(const std::string& address, std::uint16_t port, int timeout_ms) {
  const SOCKET socket = win::connect_socket(address, port, SOCK_STREAM, timeout_ms);
  auto stream = std::make_unique<TcpStream>(socket, port);
  const BOOL one = TRUE;
  ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one), sizeof one);
  return framed_stream(std::move(stream));
}

}  // namespace zk
