#include "ScriptedTerminal.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

#include "Hex.h"

namespace {

bool readable(int fd, int timeout_ms) {
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, timeout_ms) > 0;
}

void pause_ms(int ms) {
  if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

int bound_socket(int type, const char* address, quint16 port, quint16& bound_port) {
  const int fd = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
  const int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in where{};
  where.sin_family = AF_INET;
  where.sin_port = htons(port);
  ::inet_pton(AF_INET, address, &where.sin_addr);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&where), sizeof where) != 0) return fd;
  if (type == SOCK_STREAM && ::listen(fd, 4) != 0) return fd;
  socklen_t length = sizeof where;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&where), &length);
  bound_port = ntohs(where.sin_port);
  return fd;
}

}  // namespace

zk::Bytes bare_packet(const zk::Bytes& frame) {
  static const zk::Bytes tag = {0x50, 0x50, 0x82, 0x7d};
  if (frame.size() < 16 || !std::equal(tag.begin(), tag.end(), frame.begin())) return frame;
  return zk::Bytes(frame.begin() + 8, frame.end());
}

ScriptedTerminal::ScriptedTerminal(const char* address, Script steps, Delivery delivery)
    : ScriptedTerminal(address, 0, std::vector<Script>{std::move(steps)}, delivery) {}

ScriptedTerminal::ScriptedTerminal(const char* address, quint16 port, std::vector<Script> sessions, Delivery delivery,
                                   Pacing pacing)
    : sessions_(std::move(sessions)), delivery_(delivery), pacing_(pacing) {
  listen_fd_ = bound_socket(SOCK_STREAM, address, port, port_);
  thread_ = std::thread([this] { run(); });
}

ScriptedTerminal::~ScriptedTerminal() { finish(); }

QString ScriptedTerminal::finish() {
  if (thread_.joinable()) thread_.join();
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
    // Another client connecting while this one is served is an overlap.
    pollfd waits[2] = {{fd, POLLIN, 0}, {listen_fd_, POLLIN, 0}};
    const int ready = ::poll(waits, overlapped_ ? 1 : 2, 5000);
    if (ready <= 0) return false;
    if (!overlapped_ && (waits[1].revents & POLLIN)) overlapped_ = true;
    if (!(waits[0].revents & (POLLIN | POLLHUP | POLLERR))) continue;
    std::uint8_t byte[1];
    if (::recv(fd, byte, 1, 0) != 1) return false;
    request.push_back(byte[0]);
    if (request.size() == 8) wanted = 8 + zk::read_u32(request.data() + 4);
  }
  return true;
}

bool ScriptedTerminal::send(int fd, const zk::Bytes& bytes, std::size_t& budget) {
  const std::size_t size = std::min(bytes.size(), budget);
  budget -= size;
  const std::uint8_t* data = bytes.data();
  if (delivery_ == Delivery::Split) {
    for (std::size_t at = 0, piece = 1; at < size; ++piece) {
      const std::size_t length = std::min(size - at, at < 24 ? piece % 5 + 1 : 128);
      ::send(fd, data + at, length, MSG_NOSIGNAL);
      at += length;
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
  } else if (delivery_ == Delivery::Paced && pacing_.piece > 0) {
    for (std::size_t at = 0; at < size; at += pacing_.piece) {
      if (at > 0) pause_ms(pacing_.gap_ms);
      ::send(fd, data + at, std::min(pacing_.piece, size - at), MSG_NOSIGNAL);
    }
  } else if (size > 0) {
    ::send(fd, data, size, MSG_NOSIGNAL);
  }
  return size == bytes.size();
}

void ScriptedTerminal::serve(int fd, const Script& steps, std::size_t session) {
  const int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  std::size_t step_index = 0;
  for (; step_index < steps.size(); ++step_index) {
    const ScriptStep& step = steps[step_index];
    zk::Bytes request;
    if (!read_request(fd, request)) break;
    if (!step.expect.empty() && request != step.expect) {
      fail(QString("session %1 step %2: got %3, expected %4")
               .arg(session)
               .arg(step_index)
               .arg(hex_text(request), hex_text(step.expect)));
      break;
    }
    pause_ms(step.delay_ms);
    std::size_t budget = step.silent_after;
    bool complete = true;
    if (delivery_ == Delivery::Coalesced) {
      zk::Bytes joined;
      for (const zk::Bytes& reply : step.replies) joined = joined + reply;
      complete = send(fd, joined, budget);
    } else {
      for (const zk::Bytes& reply : step.replies) {
        if (!(complete = send(fd, reply, budget))) break;
      }
    }
    if (!complete) {
      step_index = steps.size();  // falling silent (or closing) is where this script ends
      if (step.close_after) ::shutdown(fd, SHUT_WR);
      break;
    }
    if (step.close_after) {
      ::shutdown(fd, SHUT_WR);
      ++step_index;
      break;
    }
  }
  if (step_index < steps.size())
    fail(QString("session %1: script stopped at step %2 of %3").arg(session).arg(step_index).arg(steps.size()));
  // Hold the connection until the client lets go, so that time-outs are the client's own.
  std::uint8_t sink[256];
  while (readable(fd, 5000) && ::recv(fd, sink, sizeof sink, 0) > 0) {
  }
}

void ScriptedTerminal::run() {
  for (std::size_t session = 0; session < sessions_.size(); ++session) {
    if (port_ == 0 || !readable(listen_fd_, 10000)) {
      fail(QString("no client connected for session %1").arg(session));
      break;
    }
    const int fd = ::accept(listen_fd_, nullptr, nullptr);
    ++connections_;
    serve(fd, sessions_[session], session);
    ::close(fd);
  }
  ::close(listen_fd_);  // nothing listens any more
}

ScriptedUdpTerminal::ScriptedUdpTerminal(const char* address, quint16 port, Script steps, Pacing pacing)
    : steps_(std::move(steps)), pacing_(pacing) {
  fd_ = bound_socket(SOCK_DGRAM, address, port, port_);
  thread_ = std::thread([this] { run(); });
}

ScriptedUdpTerminal::~ScriptedUdpTerminal() { finish(); }

QString ScriptedUdpTerminal::finish() {
  if (thread_.joinable()) thread_.join();
  std::lock_guard<std::mutex> lock(mutex_);
  return failure_;
}

void ScriptedUdpTerminal::fail(const QString& why) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (failure_.isEmpty()) failure_ = why;
}

void ScriptedUdpTerminal::run() {
  std::vector<std::uint8_t> datagram(70000);
  std::size_t step_index = 0;
  if (port_ == 0) fail("not bound");
  for (; port_ != 0 && step_index < steps_.size(); ++step_index) {
    const ScriptStep& step = steps_[step_index];
    if (!readable(fd_, 10000)) break;
    sockaddr_in peer{};
    socklen_t peer_length = sizeof peer;
    const ssize_t got = ::recvfrom(fd_, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&peer), &peer_length);
    if (got < 0) break;
    const zk::Bytes request(datagram.begin(), datagram.begin() + got);
    const zk::Bytes expected = bare_packet(step.expect);
    if (!expected.empty() && request != expected) {
      fail(QString("step %1: got %2, expected %3").arg(step_index).arg(hex_text(request), hex_text(expected)));
      break;
    }
    pause_ms(step.delay_ms);
    std::size_t budget = step.silent_after;
    bool silent = false;
    for (std::size_t i = 0; i < step.replies.size(); ++i) {
      const zk::Bytes reply = bare_packet(step.replies[i]);
      if (reply.size() > budget) {
        silent = true;
        break;
      }
      budget -= reply.size();
      if (i > 0) pause_ms(pacing_.gap_ms);
      ::sendto(fd_, reply.data(), reply.size(), 0, reinterpret_cast<const sockaddr*>(&peer), peer_length);
    }
    if (silent) {
      step_index = steps_.size();
      break;
    }
  }
  if (step_index < steps_.size()) fail(QString("script stopped at step %1 of %2").arg(step_index).arg(steps_.size()));
  // Late requests (an exit after a time-out) are taken in silence for a moment.
  while (readable(fd_, 300) && ::recv(fd_, datagram.data(), datagram.size(), 0) >= 0) {
  }
  ::close(fd_);
}
