#include "SimUdpService.h"

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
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

// Stray datagrams to every peer seen, on a thread of their own so that they keep coming while a
// reply is delayed or paced: a text, a header of zeros and a frame with a wrong checksum in turn.
class JunkSender {
 public:
  JunkSender(SimSocket socket, int every_ms) : socket_(socket), every_(std::chrono::milliseconds(every_ms)) {
    if (every_ms > 0) thread_ = std::jthread([this](std::stop_token stop) { run(stop); });
  }
  void add(const SimPeer& peer) {
    std::lock_guard lock(mutex_);
    peers_[PeerKey{peer.address, peer.port}] = peer;
  }

 private:
  void run(std::stop_token stop) {
    static const std::uint8_t kText[] = {'j', 'u', 'n', 'k'};
    static const std::uint8_t kZeros[8] = {};
    // CMD_ACK_OK (2000) with a checksum of 0: the right shape, the wrong sum.
    static const std::uint8_t kBadSum[8] = {0xd0, 0x07, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    for (std::uint64_t n = 0; !stop.stop_requested(); ++n) {
      std::this_thread::sleep_for(every_);
      std::lock_guard lock(mutex_);
      for (const auto& [key, peer] : peers_) {
        if (n % 3 == 0) send_datagram(socket_, kText, sizeof kText, peer);
        else if (n % 3 == 1) send_datagram(socket_, kZeros, sizeof kZeros, peer);
        else send_datagram(socket_, kBadSum, sizeof kBadSum, peer);
      }
    }
  }

  SimSocket socket_;
  std::chrono::milliseconds every_;
  std::mutex mutex_;
  std::map<PeerKey, SimPeer> peers_;
  std::jthread thread_;  // last: stops before the rest goes
};

}  // namespace

void serve_udp(SimSocket socket, const SimTerminal& terminal) {
  std::map<PeerKey, std::unique_ptr<Peer>> peers;
  SimLoss loss(terminal.options);
  JunkSender junk(socket, terminal.options.junk_every_ms);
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
    junk.add(from);
    if (!found->second->session.handle(packet, checksum_ok)) peers.erase(found);
  }
}
