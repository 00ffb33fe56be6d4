#pragma once
// Windows: one echo through the ICMP helper of iphlpapi (IcmpCreateFile/IcmpSendEcho2), which
// ordinary users may use (no administrator rights) and which Windows' own ping uses. Windows only;
// link iphlpapi and ws2_32. On Windows this file also defines icmp::system_echo().
#include "platform/icmp/IcmpEcho.h"

namespace icmp {

class WindowsEcho : public EchoFacility {
 public:
  // Starts Winsock (for resolving host names); throws EchoUnavailable when it cannot.
  WindowsEcho();
  ~WindowsEcho() override = default;
  WindowsEcho(const WindowsEcho&) = delete;
  WindowsEcho& operator=(const WindowsEcho&) = delete;

  // IPv4 only, like the other facilities. Each call opens its own ICMP handle, so calls from
  // several threads at once do not share state.
  std::optional<double> echo(const std::string& address, double timeout_seconds) override;
};

}  // namespace icmp
