// The TCP transport: the byte stream under the framing of ZkStreamTransport.cpp, over the
// platform's socket calls (ZkSockets.h).
#include <algorithm>

#include "platform/zk/ZkReasons.h"
#include "platform/zk/ZkSockets.h"
#include "platform/zk/ZkTransport.h"

namespace zk {
namespace {

using std::chrono::milliseconds;

// Moves the framing's bytes over one connected stream socket, turning non-blocking calls into
// waits bounded by silence and a deadline. connect_tcp opens the socket, gives it to a TcpStream
// and passes that to framed_stream, so each object owns the next. A read first sets the low-water
// mark from what the caller still needs, then alternates between waiting and receiving. The mark
// stays on the socket between reads, and low_water_mark_ remembers it.
class TcpStream : public ByteStream {
 public:
  explicit TcpStream(std::unique_ptr<net::Socket> socket) : socket_(std::move(socket)) {}

  void write(const std::uint8_t* bytes, std::size_t size, Clock::time_point deadline) override {
    while (size > 0) {
      const std::size_t sent = socket_->send_some(bytes, size);
      bytes += sent;
      size -= sent;
      if (sent == 0 && !socket_->wait(net::Ready::writable, net::remaining_ms(deadline)))
        throw Error(reason::kTimedOut, Failure::timed_out);
    }
  }

  std::size_t read(std::uint8_t* buffer, std::size_t capacity, Clock::duration silence, Clock::time_point deadline,
                   std::size_t expected, Wait& outcome) override {
    // With 100000 bytes missing and a 262144-byte buffer the mark becomes 65552, the cap.
    set_low_water_mark(std::min({expected, capacity, kMaxLowWaterMark}));
    // Below the low-water mark the wait stays quiet while bytes trickle in; looking at the queue
    // now and then tells a slow terminal from a silent one.
    const bool marked = low_water_mark_ > 1;
    // A silence of 2 s gives looks 200 ms apart; 20 s stops at 500 ms.
    const auto slice = std::clamp(std::chrono::duration_cast<milliseconds>(silence) / 10, milliseconds(10),
                                  milliseconds(500));
    auto last_arrival = Clock::now();
    // Bytes queued before this call are the baseline, so only later growth restarts the silence.
    std::size_t queued_seen = marked ? socket_->queued() : 0;
    for (;;) {
      const auto now = Clock::now();
      if (now >= deadline) {
        outcome = Wait::deadline;
        return 0;
      }
      if (now - last_arrival >= silence) {
        outcome = Wait::silence;
        return 0;
      }
      auto wait = std::min(last_arrival + silence, deadline) - now;
      if (marked) wait = std::min<Clock::duration>(wait, slice);
      if (socket_->wait(net::Ready::readable, net::wait_ms(wait))) {
        // Ready but empty goes round again without touching last_arrival, so a false wake does not
        // lengthen the wait.
        if (const std::size_t got = socket_->receive_some(buffer, capacity); got > 0) {
          outcome = Wait::done;
          return got;
        }
      } else if (marked) {
        const std::size_t now_queued = socket_->queued();
        if (now_queued > queued_seen) {
          queued_seen = now_queued;
          last_arrival = Clock::now();
        }
      }
    }
  }

 private:
  void set_low_water_mark(std::size_t bytes) {
    const std::size_t mark = std::max<std::size_t>(bytes, 1);
    // After one refusal the system is not asked again, and low_water_mark_ keeps the last accepted
    // value, 1 if there was none.
    if (mark == low_water_mark_ || no_low_water_mark_) return;
    if (socket_->set_low_water_mark(mark)) low_water_mark_ = mark;
    else no_low_water_mark_ = true;
  }

  static constexpr std::size_t kMaxLowWaterMark = 64 * 1024 + 16;
  std::unique_ptr<net::Socket> socket_;
  std::size_t low_water_mark_ = 1;
  bool no_low_water_mark_ = false;
};

}  // namespace

std::unique_ptr<Transport> connect_tcp(const std::string& address, std::uint16_t port, int timeout_ms) {
  auto socket = std::make_unique<net::Socket>(address, port, net::Kind::stream, timeout_ms);
  // Otherwise Nagle's algorithm could hold a small request back until earlier data is
  // acknowledged.
  socket->set_no_delay();
  return framed_stream(std::make_unique<TcpStream>(std::move(socket)));
}

}  // namespace zk
