#pragma once
// One echo by running the system's ping program once (it carries its own privilege).
#include <optional>
#include <string>

#include "platform/icmp/IcmpEcho.h"

namespace icmp {

class PingCommandEcho : public EchoFacility {
 public:
  explicit PingCommandEcho(std::string program) : program_(std::move(program)) {}

  std::optional<double> echo(const std::string& address, double timeout_seconds) override;

 private:
  std::string program_;
};

// Runs `program -c1 -W<secs> -n <numeric address>` without a shell and waits for it, at most a
// little longer than the time-out. The exit status (0 = answered, 1 = no answer, 2 = ping could
// not send), or nullopt when it could not be started or had to be stopped.
std::optional<int> run_ping_once(const std::string& program, const std::string& numeric_address,
                                 double timeout_seconds);

}  // namespace icmp
