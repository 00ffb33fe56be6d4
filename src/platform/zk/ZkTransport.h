#pragma once
// The byte stream to one terminal, with a deadline on every wait.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace zk {

using Clock = std::chrono::steady_clock;

class Transport {
 public:
  virtual ~Transport() = default;
  // Writes all bytes (one write call where the system allows) or throws zk::Error.
  virtual void send(const std::uint8_t* bytes, std::size_t size, Clock::time_point deadline) = 0;
  // Reads at least one byte into `buffer`, or throws zk::Error on time-out or a closed stream.
  // `expected` is how many bytes the reader knows it needs (the rest of a frame): a hint that
  // lets it wake once per frame instead of once per segment.
  virtual std::size_t receive(std::uint8_t* buffer, std::size_t capacity, Clock::time_point deadline,
                              std::size_t expected = 1) = 0;
};

// Resolves `address` (numeric IPv4 or host name; no blanks) and connects within `timeout_ms`.
std::unique_ptr<Transport> connect_tcp(const std::string& address, std::uint16_t port, int timeout_ms);

}  // namespace zk
