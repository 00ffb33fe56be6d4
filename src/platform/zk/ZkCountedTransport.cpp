// A transport that counts what passes, for measuring a read.
#include "platform/zk/ZkCodes.h"
#include "platform/zk/ZkTransport.h"

namespace zk {
namespace {

// Forwards each call to the wrapped transport and updates the counters on the way. It owns that
// transport but only refers to the counts, which must outlive it.
class CountedTransport : public Transport {
 public:
  CountedTransport(std::unique_ptr<Transport> way, TransportCounts& counts) : way_(std::move(way)), counts_(counts) {}

  void send(const Bytes& packet, Clock::time_point deadline) override {
    // Counted before sending, so a request is included even if its send throws. The size test
    // keeps read_u16 inside the packet.
    if (packet.size() >= 2 && read_u16(packet.data()) == code::kReadBuffer) ++counts_.chunk_reads;
    way_->send(packet, deadline);
  }
  Wait receive(Packet& packet, Clock::duration silence, Clock::time_point deadline) override {
    const Wait outcome = way_->receive(packet, silence, deadline);
    // A packet with 1,000 data bytes adds 1,016; other outcomes add nothing.
    if (outcome == Wait::done) counts_.bytes_received += kPrefixSize + kHeaderSize + packet.data.size();
    return outcome;
  }
  std::uint32_t chunk_size() const override { return way_->chunk_size(); }
  TransportKind kind() const override { return way_->kind(); }

 private:
  std::unique_ptr<Transport> way_;
  TransportCounts& counts_;
};

}  // namespace

std::unique_ptr<Transport> counted(std::unique_ptr<Transport> transport, TransportCounts& counts) {
  return std::make_unique<CountedTransport>(std::move(transport), counts);
}

}  // namespace zk
