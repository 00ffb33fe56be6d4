#include "SimUdpService.h"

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
  Peer(SimSocket socket, const SimPeer& address, const SimTerminal& terminal, SimLoss& loss)
      : link(socket, address, terminal.options, loss), session(terminal, SimCarrier::Datagram, link) {}
  SimUdpLink link;
  SimSession session;
  Clock::time_point last_seen = Clock::now();
};

using PeerKey = std::pair<std::uint32_t, std::uint16_t>;

}  // namespace

void serve_udp(SimSocket socket, const SimTerminal& terminal) {
  std::map<PeerKey, std::unique_ptr<Peer>> peers;
  SimLoss loss(terminal.options);
  std::uint8_t datagram[kLargestRequest];
  for (;;) {
    const bool ready = wait_readable(socket, 1000);
    const Clock::time_point now = Clock::now();
    for (auto it = peers.begin(); it != peers.end();)
      it = now - it->second->last_seen > kIdleLimit ? peers.erase(it) : std::next(it);
    if (!ready) continue;
    SimPeer from;
    const long got = receive_datagram(socket, datagram, sizeof datagram, from);
    if (got < static_cast<long>(zk::kHeaderSize) || loss.lose()) continue;
    zk::Packet packet;
    try {
      packet = zk::decode_packet(datagram, static_cast<std::size_t>(got));
    } catch (const zk::Error&) {
      continue;
    }
    const bool checksum_ok = zk::checksum_matches(datagram, static_cast<std::size_t>(got));
    const PeerKey key{from.address, from.port};
    auto found = peers.find(key);
    if (found == peers.end()) found = peers.emplace(key, std::make_unique<Peer>(socket, from, terminal, loss)).first;
    found->second->last_seen = now;
    if (!found->second->session.handle(packet, checksum_ok)) peers.erase(found);
  }
}
