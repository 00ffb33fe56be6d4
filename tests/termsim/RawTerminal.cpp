/*
 * Talks to the simulator over one connected IPv4 socket, encoding its own frames and handing
 * packets back with their wire size and arrival time. A request raises the reply number, sends,
 * then takes the next packet, which comes from bytes already buffered or, failing that, from the
 * socket. open_session stores the id that later frames carry, so it goes before requests that need
 * a session. read_table builds on these steps to fetch a whole table range by range.
 */
#include "RawTerminal.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/zk/ZkClient.h"
#include "platform/zk/ZkCodes.h"

namespace {

using Clock = std::chrono::steady_clock;

// Floored at 0 because poll takes a negative timeout as a wait without end, and the deadline may
// already have passed.
int remaining_ms(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return static_cast<int>(std::max<long long>(left, 0));
}

}  // namespace

RawTerminal::RawTerminal(Carrier carrier, const QString& address, quint16 port) : carrier_(carrier) {
  sockaddr_in where{};
  where.sin_family = AF_INET;
  where.sin_port = htons(port);
  // Text that is no dotted IPv4 address leaves fd_ at -1, so is_open() is false and receive gives
  // up at once.
  if (::inet_pton(AF_INET, address.toLatin1().constData(), &where.sin_addr) != 1) return;
  fd_ = ::socket(AF_INET, (carrier == Carrier::Tcp ? SOCK_STREAM : SOCK_DGRAM) | SOCK_CLOEXEC, 0);
  // A UDP socket is connected too: send then needs no address, and a port nobody listens on shows
  // up as a failed recv.
  if (fd_ >= 0 && ::connect(fd_, reinterpret_cast<sockaddr*>(&where), sizeof where) != 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

RawTerminal::~RawTerminal() {
  if (fd_ >= 0) ::close(fd_);
}

void RawTerminal::send(std::uint16_t command, const zk::Bytes& data) {
  const zk::Bytes frame = zk::encode_frame(command, session_, reply_, data);
  // The encoded frame starts with a prefix that only the TCP stream carries; a datagram goes out
  // without those bytes.
  const std::size_t skip = carrier_ == Carrier::Udp ? zk::kPrefixSize : 0;
  (void)::send(fd_, frame.data() + skip, frame.size() - skip, MSG_NOSIGNAL);
}

// The first read only starts the clock. Reads at 0, 30 and 200 ms give a longest silence of 170
// ms.
void RawTerminal::note_read() {
  const Clock::time_point now = Clock::now();
  ++reads_;
  if (last_read_)
    longest_silence_ = std::max(longest_silence_,
                                std::chrono::duration_cast<std::chrono::milliseconds>(now - *last_read_));
  last_read_ = now;
}

// The frame's size is the drop in buffered bytes: 100 before and 60 after means 40 on the wire.
std::optional<RawPacket> RawTerminal::pending() {
  if (carrier_ == Carrier::Udp) return std::nullopt;
  const std::size_t before = reader_.buffered();
  std::optional<zk::Packet> packet = reader_.next();
  if (!packet) return std::nullopt;
  return RawPacket{std::move(*packet), before - reader_.buffered(), Clock::now()};
}

std::optional<RawPacket> RawTerminal::receive(int timeout_ms) {
  if (fd_ < 0) return std::nullopt;
  // One TCP read can bring several frames, so complete ones are served before poll, which would
  // wait for new bytes.
  if (auto ready = pending()) return ready;
  // One deadline covers the whole call; partial frames and interrupted polls don't extend it.
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  std::vector<std::uint8_t> buffer(256 * 1024);
  for (;;) {
    pollfd p{fd_, POLLIN, 0};
    const int ready = ::poll(&p, 1, remaining_ms(deadline));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return std::nullopt;
    const ssize_t got = ::recv(fd_, buffer.data(), buffer.size(), 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return std::nullopt;  // closed, or nobody on the UDP port
    note_read();
    if (carrier_ == Carrier::Udp) {
      try {
        return RawPacket{zk::decode_packet(buffer.data(), static_cast<std::size_t>(got)), static_cast<std::size_t>(got),
                         Clock::now()};
      } catch (const zk::Error&) {
        // A datagram that doesn't decode is skipped, though note_read has already counted it.
        continue;
      }
    }
    reader_.append(buffer.data(), static_cast<std::size_t>(got));
    if (auto complete = pending()) return complete;
  }
}

std::optional<RawPacket> RawTerminal::request(std::uint16_t command, const zk::Bytes& data, int timeout_ms) {
  ++reply_;
  send(command, data);
  return receive(timeout_ms);
}

bool RawTerminal::open_session(int timeout_ms) {
  send(zk::code::kConnect);
  const std::optional<RawPacket> answer = receive(timeout_ms);
  if (!answer || answer->packet.command != zk::code::kAckOk) return false;
  session_ = answer->packet.session;
  return true;
}

RawTableRead RawTerminal::read_table(std::uint16_t table, std::uint32_t chunk, int timeout_ms) {
  RawTableRead read;
  const std::optional<RawPacket> answer = request(zk::code::kQueryBuffer,
                                                  table == zk::code::kUserTable ? users_query() : log_query(),
                                                  timeout_ms);
  if (!answer) return read;
  read.query_reply = answer->packet.command;
  if (answer->packet.command == zk::code::kData) {
    read.dataset = answer->packet.data;
    read.complete = true;
    return read;
  }
  if (answer->packet.command != zk::code::kAckOk || answer->packet.data.size() < 5) return read;
  const std::uint32_t total = zk::read_u32(answer->packet.data.data() + 1);
  for (std::uint32_t offset = 0; offset < total;) {
    // With a total of 150000 and a chunk of 65472 the ranges are 65472, 65472 and 19056 bytes. The
    // chunk must be above 0, or the offset would never move.
    const std::uint32_t length = std::min(chunk, total - offset);
    zk::Bytes range;
    zk::append_u32(range, offset);
    zk::append_u32(range, length);
    std::optional<RawPacket> next = request(zk::code::kReadBuffer, range, timeout_ms);
    std::size_t got = 0;
    bool prepared = false;
    for (; next; next = receive(timeout_ms)) {
      read.packets.push_back(*next);
      const zk::Packet& p = next->packet;
      if (p.command == zk::code::kPrepareData && p.data.size() >= 8) {
        prepared = true;
        read.announced_fragment = zk::read_u32(p.data.data() + 4);
        continue;
      }
      if (p.command == zk::code::kData) {
        read.dataset.insert(read.dataset.end(), p.data.begin(), p.data.end());
        got += p.data.size();
        // Without a prepare packet the range ends with its last byte. After one, the closing ACK
        // must be read as well, or it would be taken for the reply to the next range's request.
        if (!prepared && got >= length) break;
        continue;
      }
      if (p.command == zk::code::kAckOk && prepared && got >= length) break;
      return read;  // anything else ends the read unfinished
    }
    if (!next) return read;
    offset += length;
  }
  read.complete = read.dataset.size() == total;
  return read;
}

zk::Bytes log_query() { return {1, 13, 0, 0, 0, 0, 0, 0, 0, 0, 0}; }
zk::Bytes users_query() { return {1, 9, 0, 5, 0, 0, 0, 0, 0, 0, 0}; }
