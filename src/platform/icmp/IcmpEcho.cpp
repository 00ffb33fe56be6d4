#include "IcmpEcho.h"
// Placeholder until the real facility lands.
namespace icmp {
namespace {
class Unavailable : public EchoFacility {
 public:
  std::optional<double> echo(const std::string&, double) override { throw EchoUnavailable("ICMP echo is not built yet"); }
};
}  // namespace
EchoFacility& system_echo() { static Unavailable facility; return facility; }
}  // namespace icmp
