#pragma once
// One ICMP echo to an address text, with a time-out: the round-trip time, or no reply.
#include <optional>
#include <stdexcept>
#include <string>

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
};

// The machine's facility: ICMP datagram socket, else raw socket, else the system's ping command.
EchoFacility& system_echo();

}  // namespace icmp
