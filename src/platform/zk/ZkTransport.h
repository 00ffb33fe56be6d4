#pragma once
// The way to one terminal: whole protocol packets out and in. How a packet travels (the TCP
// prefix and length, one UDP datagram) is the transport's business, and so is the socket code:
// each transport and platform lives in files of its own.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/zk/ZkClient.h"
#include "platform/zk/ZkFrame.h"

namespace zk {

using Clock = std::chrono::steady_clock;

// How a wait for the terminal ended when it did not end with what was waited for.
enum class Wait { done, silence, deadline };

class Transport {
 public:
  virtual ~Transport() = default;
  // Sends one packet (header and data, as encode_packet builds it) or throws zk::Error.
  virtual void send(const Bytes& packet, Clock::time_point deadline) = 0;
  // Waits for the next whole packet from the terminal. Gives up when no byte of it arrived for
  // `silence` (Wait::silence) or at `deadline` (Wait::deadline); throws zk::Error when the way is
  // broken (closed, reset, malformed framing).
  virtual Wait receive(Packet& packet, Clock::duration silence, Clock::time_point deadline) = 0;
  // Longest part of a prepared table to ask for in one read.
  virtual std::uint32_t chunk_size() const = 0;
  virtual TransportKind kind() const = 0;
};

// A byte stream with waits bounded by silence and a deadline: what the TCP transport runs on.
class ByteStream {
 public:
  virtual ~ByteStream() = default;
  // Writes all bytes (one write call where the system allows) or throws zk::Error.
  virtual void write(const std::uint8_t* bytes, std::size_t size, Clock::time_point deadline) = 0;
  // Reads at least one byte into `buffer` and returns how many (outcome Wait::done), or returns 0
  // with the outcome Wait::silence / Wait::deadline. Bytes that reached the system but not yet
  // the buffer count as arrivals. `expected` is how many bytes the reader knows it needs (the
  // rest of a frame): a hint that lets it wake once per frame instead of once per segment.
  // Throws zk::Error when the stream closed or failed.
  virtual std::size_t read(std::uint8_t* buffer, std::size_t capacity, Clock::duration silence,
                           Clock::time_point deadline, std::size_t expected, Wait& outcome) = 0;
};

// The TCP framing over a byte stream: the 8-byte prefix on every packet, frames cut out of
// arbitrary pieces. Takes ownership of the stream.
std::unique_ptr<Transport> framed_stream(std::unique_ptr<ByteStream> stream);

// What passed a transport: the bytes that arrived, as on the wire of a TCP connection (each
// packet with its 8-byte prefix), and the chunk reads asked for.
struct TransportCounts {
  std::size_t bytes_received = 0;
  int chunk_reads = 0;
};
// `transport`, counting into `counts` (which must outlive it): for measuring a read.
std::unique_ptr<Transport> counted(std::unique_ptr<Transport> transport, TransportCounts& counts);

// Resolves `address` (numeric IPv4 or host name; no blanks) and connects within `timeout_ms`.
// Throws zk::Error: Failure::refused when nothing listens, Failure::timed_out on silence.
std::unique_ptr<Transport> connect_tcp(const std::string& address, std::uint16_t port, int timeout_ms);
// The same terminal over UDP: one packet per datagram, no prefix.
std::unique_ptr<Transport> connect_udp(const std::string& address, std::uint16_t port, int timeout_ms);

}  // namespace zk
