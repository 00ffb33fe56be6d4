/*
 * Plays scripted replies to a client from a background thread, over a TCP listener or a UDP
 * socket. Each constructor binds its socket before it starts the thread, so the port is settled
 * once the object exists. The thread takes a request, compares it with the step's expected bytes,
 * waits, and sends the replies within the step's byte budget. The first failure is kept under a
 * mutex, and finish() joins the thread before it returns that text. The destructors call finish()
 * too, so destroying a terminal can block until its waits run out.
 */
#include "ScriptedTerminal.h"

#include <algorithm>
#include <chrono>

#include "Hex.h"

namespace {

void pause_ms(int ms) {
  if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Bound (and listening, for a stream); `bound_port` stays 0 when that failed.
SimSocket bound_socket(SimSocketKind kind, const char* address, quint16 port, quint16& bound_port) {
  std::string error;
  const SimSocket socket = bind_socket(kind, address, port, error);
  if (socket != kNoSocket) bound_port = port_of(socket);
  return socket;
}

void send_bytes(SimSocket connection, const std::uint8_t* bytes, std::size_t size) {
  // One call may take only part of the bytes, so the loop goes on from where it stopped; an error
  // or a closed connection drops the rest silently.
  for (std::size_t at = 0; at < size;) {
    const long sent = send_some(connection, bytes + at, size - at);
    if (sent <= 0) return;
    at += static_cast<std::size_t>(sent);
  }
}

}  // namespace

zk::Bytes bare_packet(const zk::Bytes& frame) {
  static const zk::Bytes tag = {0x50, 0x50, 0x82, 0x7d};
  // 16 bytes are the 8-byte prefix plus the 8-byte packet header. The size test comes first, so
  // that the tag comparison cannot read past the end of short input.
  if (frame.size() < 16 || !std::equal(tag.begin(), tag.end(), frame.begin())) return frame;
  return zk::Bytes(frame.begin() + 8, frame.end());
}

ScriptedTerminal::ScriptedTerminal(const char* address, Script steps, Delivery delivery)
    : ScriptedTerminal(address, 0, std::vector<Script>{std::move(steps)}, delivery) {}

ScriptedTerminal::ScriptedTerminal(const char* address, quint16 port, std::vector<Script> sessions, Delivery delivery,
                                   Pacing pacing)
    : sessions_(std::move(sessions)), delivery_(delivery), pacing_(pacing) {
  listener_ = bound_socket(SimSocketKind::stream, address, port, port_);
  thread_ = std::thread([this] { run(); });
}

ScriptedTerminal::~ScriptedTerminal() { finish(); }

QString ScriptedTerminal::finish() {
  // Join before locking: the thread takes the same mutex in fail(), so waiting for it with the
  // lock held could deadlock. After the first call the thread is no longer joinable, which makes
  // the destructor's second call harmless.
  if (thread_.joinable()) thread_.join();
  std::lock_guard<std::mutex> lock(mutex_);
  return failure_;
}

void ScriptedTerminal::fail(const QString& why) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Later messages, such as the one about a stopped script, are often consequences of the first,
  // so they do not replace it.
  if (failure_.isEmpty()) failure_ = why;
}

bool ScriptedTerminal::read_request(SimSocket connection, zk::Bytes& request) {
  request.clear();
  // Reads the 8-byte prefix, then as many bytes as its length field says: a length of 8 raises the
  // target to 16. Going byte by byte leaves the start of a following request in the socket.
  std::size_t wanted = 8;
  while (request.size() < wanted) {
    // Another client connecting while this one is served is an overlap.
    bool request_ready = false;
    bool another_client = false;
    // A waiting client keeps the listener readable until it is accepted. Once the overlap is noted
    // only the served connection is watched, or each wait would return at once and the loop would
    // spin.
    if (overlapped_) {
      request_ready = wait_readable(connection, 5000);
      if (!request_ready) return false;
    } else if (!wait_readable(connection, listener_, 5000, request_ready, another_client)) {
      return false;
    }
    if (another_client) overlapped_ = true;
    if (!request_ready) continue;
    std::uint8_t byte[1];
    if (receive_some(connection, byte, 1) != 1) return false;
    request.push_back(byte[0]);
    if (request.size() == 8) wanted = 8 + zk::read_u32(request.data() + 4);
  }
  return true;
}

bool ScriptedTerminal::send(SimSocket connection, const zk::Bytes& bytes, std::size_t& budget) {
  // The budget is shared by all replies of a step. With 10 bytes left, a 16-byte reply goes out as
  // its first 10 and the result is false; a reply that fits exactly still counts as complete.
  const std::size_t size = std::min(bytes.size(), budget);
  budget -= size;
  const std::uint8_t* data = bytes.data();
  if (delivery_ == Delivery::Split) {
    for (std::size_t at = 0, piece = 1; at < size; ++piece) {
      // The first pieces are 2, 3, 4, 5, 1, 2, 3 and 4 bytes long, so the cuts fall at 2, 5, 9,
      // 14, 15, 17, 20 and 24, inside prefix and header; after that come pieces of 128.
      const std::size_t length = std::min(size - at, at < 24 ? piece % 5 + 1 : 128);
      send_bytes(connection, data + at, length);
      at += length;
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
  } else if (delivery_ == Delivery::Paced && pacing_.piece > 0) {
    for (std::size_t at = 0; at < size; at += pacing_.piece) {
      if (at > 0) pause_ms(pacing_.gap_ms);
      send_bytes(connection, data + at, std::min(pacing_.piece, size - at));
    }
  } else if (size > 0) {
    send_bytes(connection, data, size);
  }
  return size == bytes.size();
}

void ScriptedTerminal::serve(SimSocket connection, const Script& steps, std::size_t session) {
  set_no_delay(connection);
  std::size_t step_index = 0;
  for (; step_index < steps.size(); ++step_index) {
    const ScriptStep& step = steps[step_index];
    zk::Bytes request;
    if (!read_request(connection, request)) break;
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
      complete = send(connection, joined, budget);
    } else {
      for (const zk::Bytes& reply : step.replies) {
        if (!(complete = send(connection, reply, budget))) break;
      }
    }
    if (!complete) {
      // Moving the index to the end keeps the check after the loop from reporting a planned
      // silence as a stopped script.
      step_index = steps.size();  // falling silent (or closing) is where this script ends
      if (step.close_after) shut_down_sending(connection);
      break;
    }
    if (step.close_after) {
      shut_down_sending(connection);
      // The break skips the loop's own increment, so the finished step is counted here. Closing
      // before the last step still leaves the index short and is reported.
      ++step_index;
      break;
    }
  }
  if (step_index < steps.size())
    fail(QString("session %1: script stopped at step %2 of %3").arg(session).arg(step_index).arg(steps.size()));
  // Hold the connection until the client lets go, so that time-outs are the client's own.
  std::uint8_t sink[256];
  while (wait_readable(connection, 5000) && receive_some(connection, sink, sizeof sink) > 0) {
  }
}

void ScriptedTerminal::run() {
  for (std::size_t session = 0; session < sessions_.size(); ++session) {
    if (port_ == 0 || !wait_readable(listener_, 10000)) {
      fail(QString("no client connected for session %1").arg(session));
      break;
    }
    const SimSocket connection = accept_connection(listener_);
    ++connections_;
    if (connection != kNoSocket) {
      serve(connection, sessions_[session], session);
      close_socket(connection);
    }
  }
  if (listener_ != kNoSocket) close_socket(listener_);  // nothing listens any more
}

ScriptedUdpTerminal::ScriptedUdpTerminal(const char* address, quint16 port, Script steps, Pacing pacing)
    : steps_(std::move(steps)), pacing_(pacing) {
  socket_ = bound_socket(SimSocketKind::datagram, address, port, port_);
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
  // Larger than the biggest possible UDP payload, so no request is cut off.
  std::vector<std::uint8_t> datagram(70000);
  std::size_t step_index = 0;
  if (port_ == 0) fail("not bound");
  for (; port_ != 0 && step_index < steps_.size(); ++step_index) {
    const ScriptStep& step = steps_[step_index];
    if (!wait_readable(socket_, 10000)) break;
    SimPeer peer;
    const long got = receive_datagram(socket_, datagram.data(), datagram.size(), peer);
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
      // A datagram goes out whole or not at all, unlike the TCP side: with a budget of 10, a
      // 16-byte reply sends nothing and ends the script.
      if (reply.size() > budget) {
        silent = true;
        break;
      }
      budget -= reply.size();
      if (i > 0) pause_ms(pacing_.gap_ms);
      send_datagram(socket_, reply.data(), reply.size(), peer);
    }
    if (silent) {
      step_index = steps_.size();
      break;
    }
  }
  if (step_index < steps_.size()) fail(QString("script stopped at step %1 of %2").arg(step_index).arg(steps_.size()));
  // Late requests (an exit after a time-out) are taken in silence for a moment.
  SimPeer late;
  while (wait_readable(socket_, 300) && receive_datagram(socket_, datagram.data(), datagram.size(), late) >= 0) {
  }
  if (socket_ != kNoSocket) close_socket(socket_);
}
