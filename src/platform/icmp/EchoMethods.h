#pragma once
// Inside the echo facility: the ways an echo can be sent, how the one that works here is found,
// and a facility bound to a chosen way (tests use it to drive each way on its own).
#include <memory>
#include <optional>
#include <string>

#include "platform/icmp/IcmpEcho.h"

namespace icmp {

enum class EchoMethod {
  datagram_socket,  // SOCK_DGRAM + IPPROTO_ICMP, allowed by net.ipv4.ping_group_range
  raw_socket,       // SOCK_RAW, needs root or cap_net_raw
  ping_command,     // the system's ping, one echo per run
};

const char* method_name(EchoMethod method);

// The first way that works for this process, in the order above; nullopt when none does.
// `why_not` then receives a message for the operator.
std::optional<EchoMethod> detect_echo_method(std::string& why_not);

// The ping program in /usr/bin or /bin, or "" when neither is executable.
std::string find_ping_command();

// A facility that always uses `method`, without checking first that it works here.
std::unique_ptr<EchoFacility> make_echo_facility(EchoMethod method);

}  // namespace icmp
