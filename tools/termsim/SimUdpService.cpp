#include "SimUdpService.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <map>
#include <memory>
#include <utility>

#include "SimUdpLink.h"
#include "platform/zk/ZkClient.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kIdleLimit = std::chrono::seconds(60);
// The terminal reads no more than the header and 1024 data bytes of a datagram.
constexpr std::size_t kLargestRequest = 8 + 1024;

struct Peer {
  Peer(int fd, const sockaddr_in& address, const SimTerminal& terminal)
      : link(fd, address, terminal.options), session(terminal, SimCarrier::Datagram, link) {}
  SimUdpLink link;
  SimSession session;
  Clock::time_point last_seen = Clock::now();
};

using PeerKey = std::pair<std::uint32_t, std::uint16_t>;

}  // namespace

void serve_udp(int fd, const SimTerminal& terminal) {
  std::map<PeerKey, std::unique_ptr<Peer>> peers;
  std::uint8_t datagram[kLargestRequest];
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, 1000);
    const Clock::time_point now = Clock::now();
    for (auto it = peers.begin(); it != peers.end();)
      it = now - it->second->last_seen > kIdleLimit ? peers.erase(it) : std::next(it);
    if (ready <= 0) continue;
    sockaddr_in from{};
    socklen_t from_size = sizeof from;
    const ssize_t got = ::recvfrom(fd, datagram, sizeof datagram, 0, reinterpret_cast<sockaddr*>(&from), &from_size);
    if (got < static_cast<ssize_t>(zk::kHeaderSize)) continue;
    zk::Packet packet;
    try {
      packet = zk::decode_packet(datagram, static_cast<std::size_t>(got));
    } catch (const zk::Error&) {
      continue;
    }
    const bool checksum_ok = zk::checksum_matches(datagram, static_cast<std::size_t>(got));
    const PeerKey key{from.sin_addr.s_addr, from.sin_port};
    auto found = peers.find(key);
    if (found == peers.end()) found = peers.emplace(key, std::make_unique<Peer>(fd, from, terminal)).first;
    found->second->last_seen = now;
    if (!found->second->session.handle(packet, checksum_ok)) peers.erase(found);
  }
}
