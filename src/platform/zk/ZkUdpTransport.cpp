// The UDP transport: one bare packet per datagram, no prefix, over the platform's socket calls
// (ZkSockets.h). The terminal takes at most 1032 bytes per datagram (8 header + 1024 data),
// which every request of this client fits, and sends bulk data in fragments of at most 1024
// data bytes.
#include <algorithm>

#include "platform/zk/ZkReasons.h"
#include "platform/zk/ZkSockets.h"
#include "platform/zk/ZkTransport.h"

namespace zk {
namespace {

// Chunk length of the buffered read over UDP, as UDP clients use: 16 fragments of 1024 bytes.
constexpr std::uint32_t kUdpChunkSize = 16 * 1024;
// Room for the largest datagram.
constexpr std::size_t kDatagramCapacity = 64 * 1024;

class UdpTransport : public Transport {
 public:
  explicit UdpTransport(std::unique_ptr<net::Socket> socket)
      : socket_(std::move(socket)), datagram_(kDatagramCapacity) {}

  void send(const Bytes& packet, Clock::time_point deadline) override {
    while (socket_->send_some(packet.data(), packet.size()) == 0) {
      if (!socket_->wait(net::Ready::writable, net::remaining_ms(deadline)))
        throw Error(reason::kTimedOut, Failure::timed_out);
    }
  }

  Wait receive(Packet& packet, Clock::duration silence, Clock::time_point deadline) override {
    // Only a protocol packet counts as an arrival: stray datagrams do not hold a wait open.
    const auto started = Clock::now();
    for (;;) {
      const auto now = Clock::now();
      if (now >= deadline) return Wait::deadline;
      if (now - started >= silence) return Wait::silence;
      const auto wait = std::min(started + silence, deadline) - now;
      if (!socket_->wait(net::Ready::readable, net::wait_ms(wait))) continue;
      const std::size_t size = socket_->receive_some(datagram_.data(), datagram_.size());
      // A datagram is never a piece of a packet; one too short or with a wrong checksum is none.
      if (size < kHeaderSize || !checksum_matches(datagram_.data(), size)) continue;
      packet = decode_packet(datagram_.data(), size);
      return Wait::done;
    }
  }

  std::uint32_t chunk_size() const override { return kUdpChunkSize; }
  TransportKind kind() const override { return TransportKind::udp; }

 private:
  std::unique_ptr<net::Socket> socket_;
  Bytes datagram_;
};

}  // namespace

std::unique_ptr<Transport> connect_udp(const std::string& address, std::uint16_t port, int timeout_ms) {
  // A connected datagram socket: only the terminal's datagrams arrive, and a closed port comes
  // back as "refused" on the next call.
  auto socket = std::make_unique<net::Socket>(address, port, net::Kind::datagram, timeout_ms);
  socket->set_receive_buffer(1 << 20);  // a burst of fragments must not overflow the receive queue
  return std::make_unique<UdpTransport>(std::move(socket));
}

}  // namespace zk
