#pragma once
// One echo over a socket of our own: an ICMP datagram socket or a raw socket.
#include "platform/icmp/IcmpEcho.h"

namespace icmp {

class SocketEcho : public EchoFacility {
 public:
  // `raw`: SOCK_RAW (every ICMP packet of the host arrives, IP header included); otherwise an
  // ICMP datagram socket, for which the kernel picks the identifier and delivers only replies
  // to it.
  explicit SocketEcho(bool raw) : raw_(raw) {}

  std::optional<double> echo(const std::string& address, double timeout_seconds) override;
  // Every request from one socket, sent as fast as the socket takes them while the replies are
  // read as they come; then one wait of `timeout_seconds` for those still missing.
  std::vector<std::optional<double>> echo_all(const std::vector<std::string>& addresses,
                                              double timeout_seconds) override;

 private:
  bool raw_;
};

// Opens the socket kind; -1 with errno set when the kernel refuses it.
int open_icmp_socket(bool raw);

}  // namespace icmp
