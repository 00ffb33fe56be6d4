// The process-wide facility: the way that works is found at the first echo and kept.
#include <memory>
#include <mutex>

#include "platform/icmp/EchoMethods.h"
#include "platform/icmp/IcmpEcho.h"

namespace icmp {
namespace {

class SystemEcho : public EchoFacility {
 public:
  std::optional<double> echo(const std::string& address, double timeout_seconds) override {
    std::call_once(chosen_, [this] {
      const std::optional<EchoMethod> method = detect_echo_method(unavailable_message_);
      if (method) facility_ = make_echo_facility(*method);
    });
    if (!facility_) throw EchoUnavailable(unavailable_message_);
    return facility_->echo(address, timeout_seconds);
  }

 private:
  std::once_flag chosen_;
  std::unique_ptr<EchoFacility> facility_;  // set once, then only read
  std::string unavailable_message_;
};

}  // namespace

EchoFacility& system_echo() {
  static SystemEcho facility;
  return facility;
}

}  // namespace icmp
