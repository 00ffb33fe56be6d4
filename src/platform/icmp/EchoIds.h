#pragma once
// Identifier and sequence of one echo: unique per echo within the process, so that concurrent
// sweeps (and raw sockets, which see every ICMP packet on the host) never take another's reply.
#include <cstdint>

namespace icmp {

struct EchoId {
  std::uint16_t identifier;
  std::uint16_t sequence;
};

// A random identifier fixed for the process, with the next value of a shared sequence counter.
EchoId next_echo_id();

}  // namespace icmp
