#include "platform/icmp/SocketEcho.h"

#include <linux/icmp.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <unordered_map>
#include <utility>

#include "platform/icmp/AddressText.h"
#include "platform/icmp/Deadline.h"
#include "platform/icmp/EchoIds.h"
#include "platform/icmp/EchoPacket.h"

namespace icmp {
namespace {

// Sequence numbers are 16 bits: one socket carries at most this many echoes, so that no two of
// them share a number.
constexpr std::size_t kEchoesPerSocket = 16384;
// Room for the replies of a large batch while requests are still going out.
constexpr int kReceiveBufferBytes = 4 << 20;
// How long the sending may wait for the socket to take the next request, at most.
constexpr std::chrono::seconds kLongestSendStall{5};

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

struct Outstanding {
  std::size_t index;  // into the caller's list
  Ipv4Address target;
  std::uint16_t sequence;
  Deadline::Clock::time_point sent_at;
};

// One socket's share of a batch: `echoes` (targets that resolved) are sent and answered into
// `answers`.
class EchoBatch {
 public:
  EchoBatch(bool raw, std::vector<Outstanding> echoes, std::vector<std::optional<double>>& answers)
      : raw_(raw), echoes_(std::move(echoes)), answers_(answers) {}

  void run(double timeout_seconds) {
    FileDescriptor socket(
        ::socket(AF_INET, (raw_ ? SOCK_RAW : SOCK_DGRAM) | SOCK_CLOEXEC | SOCK_NONBLOCK, IPPROTO_ICMP));
    if (socket.get() < 0) {
      throw EchoUnavailable(std::string("Cannot open an ICMP socket for the reachability check: ") +
                            std::strerror(errno));
    }
    fd_ = socket.get();
    if (raw_) keep_only_echo_replies(fd_);
    setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &kReceiveBufferBytes, sizeof kReceiveBufferBytes);
    identifier_ = next_echo_id().identifier;
    for (std::size_t e = 0; e < echoes_.size(); ++e) by_sequence_[echoes_[e].sequence] = e;

    auto stall_limit = Deadline::Clock::now() + kLongestSendStall;
    while (next_ < echoes_.size()) {
      if (send_what_fits()) stall_limit = Deadline::Clock::now() + kLongestSendStall;
      if (next_ == echoes_.size()) break;
      if (Deadline::Clock::now() > stall_limit) break;  // the rest count as not answered
      pollfd waiting{fd_, POLLIN | POLLOUT, 0};
      const timespec brief{0, 10'000'000};
      if (::ppoll(&waiting, 1, &brief, nullptr) > 0 && (waiting.revents & POLLIN)) read_replies();
    }
    const Deadline deadline(timeout_seconds);
    while (answered_ < sent_ && !deadline.passed()) {
      pollfd waiting{fd_, POLLIN, 0};
      const timespec left = deadline.remaining_timespec();
      const int ready = ::ppoll(&waiting, 1, &left, nullptr);
      if (ready < 0 && errno != EINTR) break;
      if (ready > 0) read_replies();
    }
  }

 private:
  // Sends until the socket is full or everything is sent; true when at least one went out.
  bool send_what_fits() {
    bool progressed = false;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    while (next_ < echoes_.size()) {
      Outstanding& echo = echoes_[next_];
      const std::vector<std::uint8_t> request = echo_request(identifier_, echo.sequence);
      to.sin_addr.s_addr = echo.target.network_order;
      echo.sent_at = Deadline::Clock::now();
      const ssize_t sent = ::sendto(fd_, request.data(), request.size(), 0, reinterpret_cast<const sockaddr*>(&to),
                                    sizeof to);
      if (sent < 0 && errno == EINTR) continue;
      if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return progressed;
      // Sent, or refused for this target alone (no route, a local firewall, a broadcast
      // address): nothing more to do for it either way.
      ++next_;
      progressed = true;
      if (sent < 0) continue;
      ++sent_;
      if (!raw_ && !kernel_identifier_) kernel_identifier_ = kernel_identifier(fd_);
    }
    return progressed;
  }

  void read_replies() {
    std::uint8_t buffer[1500];
    while (true) {
      sockaddr_in from{};
      socklen_t from_size = sizeof from;
      const ssize_t got = ::recvfrom(fd_, buffer, sizeof buffer, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from),
                                     &from_size);
      if (got < 0) {
        if (errno == EINTR) continue;
        return;
      }
      const auto header = read_icmp_header(buffer, static_cast<std::size_t>(got), raw_);
      if (!header || header->type != kEchoReply || header->code != 0) continue;
      const std::uint16_t expected = raw_ ? identifier_ : kernel_identifier_.value_or(header->identifier);
      if (header->identifier != expected) continue;
      const auto found = by_sequence_.find(header->sequence);
      if (found == by_sequence_.end()) continue;
      const Outstanding& echo = echoes_[found->second];
      if (from.sin_addr.s_addr != echo.target.network_order || answers_[echo.index]) continue;
      answers_[echo.index] = std::chrono::duration<double>(Deadline::Clock::now() - echo.sent_at).count();
      ++answered_;
    }
  }

  bool raw_;
  std::vector<Outstanding> echoes_;
  std::vector<std::optional<double>>& answers_;
  std::unordered_map<std::uint16_t, std::size_t> by_sequence_;
  int fd_ = -1;
  std::uint16_t identifier_ = 0;
  std::optional<std::uint16_t> kernel_identifier_;
  std::size_t next_ = 0, sent_ = 0, answered_ = 0;
};

}  // namespace

int open_icmp_socket(bool raw) { return ::socket(AF_INET, (raw ? SOCK_RAW : SOCK_DGRAM) | SOCK_CLOEXEC, IPPROTO_ICMP); }

std::optional<double> SocketEcho::echo(const std::string& address, double timeout_seconds) {
  return echo_all({address}, timeout_seconds).front();
}

std::vector<std::optional<double>> SocketEcho::echo_all(const std::vector<std::string>& addresses,
                                                        double timeout_seconds) {
  std::vector<std::optional<double>> answers(addresses.size());
  const std::vector<std::optional<Ipv4Address>> targets = resolve_all_ipv4(addresses);
  std::vector<Outstanding> echoes;
  const auto flush = [&] {
    if (!echoes.empty()) EchoBatch(raw_, std::exchange(echoes, {}), answers).run(timeout_seconds);
  };
  for (std::size_t i = 0; i < addresses.size(); ++i) {
    if (!targets[i]) continue;
    echoes.push_back(Outstanding{i, *targets[i], next_echo_id().sequence, {}});
    if (echoes.size() == kEchoesPerSocket) flush();
  }
  flush();
  return answers;
}

}  // namespace icmp
