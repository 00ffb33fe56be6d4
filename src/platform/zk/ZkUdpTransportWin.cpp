// The UDP transport on Winsock: one bare packet per datagram, no prefix (as ZkUdpTransport.cpp).
#include <algorithm>

#include "platform/zk/ZkReasons.h"
#include "platform/zk/ZkTransport.h"
#include "platform/zk/ZkWinSockets.h"

namespace zk {
namespace {

using std::chrono::milliseconds;

// Chunk length of the buffered read over UDP, as UDP clients use: 16 fragments of 1024 bytes.
constexpr std::uint32_t kUdpChunkSize = 16 * 1024;
// Room for the largest datagram.
constexpr std::size_t kDatagramCapacity = 64 * 1024;

// On a connected datagram socket Windows reports the ICMP "port unreachable" of an earlier send
// as WSAECONNRESET: nothing listens there.
int datagram_error(int error) { return error == WSAECONNRESET ? WSAECONNREFUSED : error; }

class UdpTransport : public Transport {
 public:
  UdpTransport(SOCKET socket, std::uint16_t port) : socket_(socket), port_(port), datagram_(kDatagramCapacity) {}

  void send(const Bytes& packet, Clock::time_point deadline) override {
    for (;;) {
      const int sent = ::send(socket_.get(), reinterpret_cast<const char*>(packet.data()),
                              static_cast<int>(packet.size()), 0);
      if (sent == static_cast<int>(packet.size())) return;
      if (sent >= 0) throw Error("the packet did not fit one datagram");
      const int error = WSAGetLastError();
      if (error == WSAEWOULDBLOCK) {
        if (!win::wait_for(socket_.get(), win::Ready::writable, win::remaining_ms(deadline)))
          throw Error(reason::kTimedOut, Failure::timed_out);
        continue;
      }
      win::fail(datagram_error(error), port_, "sending to the terminal");
    }
  }

  Wait receive(Packet& packet, Clock::duration silence, Clock::time_point deadline) override {
    auto last_arrival = Clock::now();
    for (;;) {
      const auto now = Clock::now();
      if (now >= deadline) return Wait::deadline;
      if (now - last_arrival >= silence) return Wait::silence;
      const auto wait = std::min(last_arrival + silence, deadline) - now;
      const int wait_ms = static_cast<int>(std::max<std::int64_t>(1, std::chrono::ceil<milliseconds>(wait).count()));
      if (!win::wait_for(socket_.get(), win::Ready::readable, wait_ms)) continue;
      const int got = ::recv(socket_.get(), reinterpret_cast<char*>(datagram_.data()),
                             static_cast<int>(datagram_.size()), 0);
      if (got == SOCKET_ERROR) {
        const int error = WSAGetLastError();
        if (error == WSAEWOULDBLOCK || error == WSAEINTR) continue;
        win::fail(datagram_error(error), port_, "reading from the terminal");
      }
      last_arrival = Clock::now();
      const std::size_t size = static_cast<std::size_t>(got);
      if (size < kHeaderSize) continue;  // no packet; a datagram is never a piece of one
      packet = decode_packet(datagram_.data(), size);
      return Wait::done;
    }
  }

  std::uint32_t chunk_size() const override { return kUdpChunkSize; }
  TransportKind kind() const override { return TransportKind::udp; }

 private:
  win::OwnedSocket socket_;
  std::uint16_t port_;
  Bytes datagram_;
};

}  // namespace

std::unique_ptr<Transport> connect_udp(const std::string& address, std::uint16_t port, int timeout_ms) {
  // A connected datagram socket: only the terminal's datagrams arrive, and a closed port comes
  // back as "refused" on the next call.
  const SOCKET socket = win::connect_socket(address, port, SOCK_DGRAM, timeout_ms);
  auto transport = std::make_unique<UdpTransport>(socket, port);
  const int buffer = 1 << 20;  // a burst of fragments must not overflow the receive queue
  ::setsockopt(socket, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&buffer), sizeof buffer);
  return transport;
}

}  // namespace zk
