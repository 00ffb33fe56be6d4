/*
 * Pairs a random identifier, drawn once per process, with an atomic counter whose low 16 bits
 * repeat after 65536 calls.
 */
#include "platform/icmp/EchoIds.h"

#include <atomic>
#include <random>

namespace icmp {

EchoId next_echo_id() {
  static const std::uint16_t identifier = [] {
    std::random_device source;
    return static_cast<std::uint16_t>(source());
  }();
  static std::atomic<std::uint32_t> counter{std::random_device{}()};
  return EchoId{identifier, static_cast<std::uint16_t>(counter.fetch_add(1, std::memory_order_relaxed))};
}

}  // namespace icmp
