#include "platform/icmp/SocketEcho.h"

#include <linux/icmp.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "platform/icmp/AddressText.h"
#include "platform/icmp/Deadline.h"
#include "platform/icmp/EchoIds.h"
#include "platform/icmp/EchoPacket.h"

namespace icmp {
namespace {

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// Raw sockets: let the kernel drop everything but echo replies before it reaches us.
void keep_only_echo_replies(int fd) {
  icmp_filter filter{};
  filter.data = ~(1U << ICMP_ECHOREPLY);
  setsockopt(fd, SOL_RAW, ICMP_FILTER, &filter, sizeof filter);
}

// The identifier the kernel gave a datagram socket (its local "port"), after the first send.
std::optional<std::uint16_t> kernel_identifier(int fd) {
  sockaddr_in local{};
  socklen_t size = sizeof local;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &size) != 0) return std::nullopt;
  return ntohs(local.sin_port);
}

}  // namespace

int open_icmp_socket(bool raw) { return ::socket(AF_INET, (raw ? SOCK_RAW : SOCK_DGRAM) | SOCK_CLOEXEC, IPPROTO_ICMP); }

std::optional<double> SocketEcho::echo(const std::string& address, double timeout_seconds) {
  const std::optional<Ipv4Address> target = resolve_ipv4(address);
  if (!target) return std::nullopt;

  FileDescriptor socket(open_icmp_socket(raw_));
  if (socket.get() < 0) {
    throw EchoUnavailable(std::string("Cannot open an ICMP socket for the reachability check: ") +
                          std::strerror(errno));
  }
  if (raw_) keep_only_echo_replies(socket.get());

  const EchoId id = next_echo_id();
  const std::vector<std::uint8_t> request = echo_request(id.identifier, id.sequence);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = target->network_order;

  const Deadline deadline(timeout_seconds);
  ssize_t sent;
  do {
    sent = ::sendto(socket.get(), request.data(), request.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
  } while (sent < 0 && errno == EINTR);
  // No route, a local firewall's refusal, a broadcast address: nothing can answer this echo.
  if (sent < 0) return std::nullopt;

  std::uint16_t expected_identifier = id.identifier;
  if (!raw_) {
    const auto assigned = kernel_identifier(socket.get());
    if (!assigned) return std::nullopt;
    expected_identifier = *assigned;
  }

  std::uint8_t buffer[1500];
  while (true) {
    pollfd waiting{socket.get(), POLLIN, 0};
    const timespec left = deadline.remaining_timespec();
    const int ready = ::ppoll(&waiting, 1, &left, nullptr);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return std::nullopt;

    sockaddr_in from{};
    socklen_t from_size = sizeof from;
    const ssize_t got = ::recvfrom(socket.get(), buffer, sizeof buffer, MSG_DONTWAIT,
                                   reinterpret_cast<sockaddr*>(&from), &from_size);
    if (got < 0) {
      if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
      return std::nullopt;
    }
    const auto header = read_icmp_header(buffer, static_cast<std::size_t>(got), raw_);
    const bool ours = header && header->type == kEchoReply && header->code == 0 &&
                      header->identifier == expected_identifier && header->sequence == id.sequence &&
                      from.sin_addr.s_addr == target->network_order;
    if (ours) return deadline.elapsed_seconds();
    if (deadline.passed()) return std::nullopt;
  }
}

}  // namespace icmp
