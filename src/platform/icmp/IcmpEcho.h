#pragma once
// ICMP echoes to address texts, with a time-out: the round-trip time, or no reply.
#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace icmp {

// No way to send an echo works on this machine. The message tells the operator what to install
// or enable.
class EchoUnavailable : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class EchoFacility {
 public:
  virtual ~EchoFacility() = default;
  // Sends one echo request to `address` (the text as given, never trimmed) and waits at most
  // `timeout_seconds` for our own reply. Returns the round-trip time in seconds, or nullopt when
  // no reply came or the text is no usable address. Throws EchoUnavailable only when echoes
  // cannot be sent at all. Safe to call from several threads at once.
  virtual std::optional<double> echo(const std::string& address, double timeout_seconds) = 0;

  // One echo request to each of `addresses`, all under way at once: the wait is at most
  // `timeout_seconds` after the last request went out, for the whole list, not per address.
  // One entry per address, in order, as echo() gives it. Throws EchoUnavailable only when
  // echoes cannot be sent at all. This default runs echo() on up to kParallelEchoes threads.
  virtual std::vector<std::optional<double>> echo_all(const std::vector<std::string>& addresses,
                                                      double timeout_seconds);
};

// Echoes a facility without a batch of its own keeps under way at once (threads, or ping
// processes for the ping command).
inline constexpr std::size_t kParallelEchoes = 128;

// The machine's facility: ICMP datagram socket, else raw socket, else the system's ping command.
EchoFacility& system_echo();

}  // namespace icmp
