#include "SimUdpLink.h"

#include <chrono>
#include <thread>

#include "SimPacer.h"

bool SimUdpLink::send(const SimReply& reply) {
  if (options_.delay_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(options_.delay_ms));
  SimPacer pacer(reply.log_data ? options_.records_per_s : 0, options_.record_size);
  for (std::size_t i = 0; i < reply.frames.size(); ++i) {
    const zk::Bytes& frame = reply.frames[i];
    if (i > 0 && options_.frame_gap_ms > 0)
      std::this_thread::sleep_for(std::chrono::milliseconds(options_.frame_gap_ms));
    const std::size_t size = frame.size() - zk::kPrefixSize;
    if (pacer.active()) pacer.take_whole(size);
    // A datagram that could not go is lost, as on a network; the peer's time-out handles it.
    if (!loss_.lose()) send_datagram(socket_, frame.data() + zk::kPrefixSize, size, peer_);
  }
  return true;
}
