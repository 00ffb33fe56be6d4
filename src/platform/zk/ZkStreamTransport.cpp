// The TCP transport's framing, over any byte stream: no socket code here.
#include "platform/zk/ZkTransport.h"

namespace zk {
namespace {

// Chunk length of the buffered read over TCP: a chunk plus headers stays below 64 KiB.
constexpr std::uint32_t kTcpChunkSize = 0xFFC0;

class FramedStream : public Transport {
 public:
  explicit FramedStream(std::unique_ptr<ByteStream> stream) : stream_(std::move(stream)), buffer_(256 * 1024) {}

  void send(const Bytes& packet, Clock::time_point deadline) override {
    frame_.clear();
    frame_.reserve(kPrefixSize + packet.size());
    append_prefix(frame_, packet.size());
    frame_.insert(frame_.end(), packet.begin(), packet.end());
    stream_->write(frame_.data(), frame_.size(), deadline);  // prefix and packet in one write
  }

  Wait receive(Packet& packet, Clock::duration silence, Clock::time_point deadline) override {
    for (;;) {
      if (reader_.next_into(packet)) return Wait::done;
      Wait outcome = Wait::done;
      const std::size_t got = stream_->read(buffer_.data(), buffer_.size(), silence, deadline, reader_.missing(),
                                            outcome);
      if (got == 0) return outcome;
      reader_.append(buffer_.data(), got);
    }
  }

  std::uint32_t chunk_size() const override { return kTcpChunkSize; }
  TransportKind kind() const override { return TransportKind::tcp; }

 private:
  std::unique_ptr<ByteStream> stream_;
  FrameReader reader_;
  Bytes buffer_;
  Bytes frame_;
};

}  // namespace

std::unique_ptr<Transport> framed_stream(std::unique_ptr<ByteStream> stream) {
  return std::make_unique<FramedStream>(std::move(stream));
}

}  // namespace zk
