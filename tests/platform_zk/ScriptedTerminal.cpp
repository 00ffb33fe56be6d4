#include "ScriptedTerminal.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

#include "Hex.h"

namespace {
bool readable(int fd, int timeout_ms) {
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, timeout_ms) > 0;
}
}  // namespace

ScriptedTerminal::ScriptedTerminal(const char* address, std::vector<ScriptStep> steps, Delivery delivery)
    : steps_(std::move(steps)), delivery_(delivery) {
  listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int one = 1;
  ::setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in where{};
  where.sin_family = AF_INET;
  ::inet_pton(AF_INET, address, &where.sin_addr);
  if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&where), sizeof where) == 0 && ::listen(listen_fd_, 4) == 0) {
    socklen_t length = sizeof where;
    ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&where), &length);
    port_ = ntohs(where.sin_port);
  }
  thread_ = std::thread([this] { run(); });
}

ScriptedTerminal::~ScriptedTerminal() { finish(); }

QString ScriptedTerminal::finish() {
  if (thread_.joinable()) thread_.join();
  if (listen_fd_ >= 0) ::close(listen_fd_);
  listen_fd_ = -1;
  std::lock_guard<std::mutex> lock(mutex_);
  return failure_;
}

void ScriptedTerminal::fail(const QString& why) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (failure_.isEmpty()) failure_ = why;
}

bool ScriptedTerminal::read_request(int fd, zk::Bytes& request) {
  request.clear();
  std::size_t wanted = 8;
  while (request.size() < wanted) {
    if (!readable(fd, 5000)) return false;
    std::uint8_t byte[1];
    if (::recv(fd, byte, 1, 0) != 1) return false;
    request.push_back(byte[0]);
    if (request.size() == 8) wanted = 8 + zk::read_u32(request.data() + 4);
  }
  return true;
}

void ScriptedTerminal::send(int fd, const zk::Bytes& bytes) {
  if (delivery_ != Delivery::Split) {
    ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    return;
  }
  for (std::size_t at = 0, piece = 1; at < bytes.size(); ++piece) {
    const std::size_t length = std::min(bytes.size() - at, at < 24 ? piece % 5 + 1 : 128);
    ::send(fd, bytes.data() + at, length, MSG_NOSIGNAL);
    at += length;
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
}

void ScriptedTerminal::run() {
  if (port_ == 0 || !readable(listen_fd_, 10000)) return fail("no client connected");
  const int fd = ::accept(listen_fd_, nullptr, nullptr);
  const int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  std::size_t step_index = 0;
  for (; step_index < steps_.size(); ++step_index) {
    const ScriptStep& step = steps_[step_index];
    zk::Bytes request;
    if (!read_request(fd, request)) break;
    if (!step.expect.empty() && request != step.expect) {
      fail(QString("step %1: got %2, expected %3").arg(step_index).arg(hex_text(request), hex_text(step.expect)));
      break;
    }
    if (delivery_ == Delivery::Coalesced) {
      zk::Bytes joined;
      for (const zk::Bytes& reply : step.replies) joined = joined + reply;
      send(fd, joined);
    } else {
      for (const zk::Bytes& reply : step.replies) send(fd, reply);
    }
    if (step.close_after) {
      ::shutdown(fd, SHUT_WR);
      ++step_index;
      break;
    }
  }
  if (step_index < steps_.size()) fail(QString("script stopped at step %1 of %2").arg(step_index).arg(steps_.size()));
  // Hold the connection until the client lets go, so that time-outs are the client's own.
  std::uint8_t sink[256];
  while (readable(fd, 5000) && ::recv(fd, sink, sizeof sink, 0) > 0) {
  }
  ::close(fd);
}
