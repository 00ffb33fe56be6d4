/*
 * Sets up the listening sockets and then runs the terminal's main loop. UDP service, the punch
 * timer and each accepted TCP connection get detached threads, which share one log, one clock and
 * one set of session ids through references. The main thread stays in the event loop, where it
 * accepts connections and re-reads the punch file, until a stop event ends the process directly.
 */
#include "SimServer.h"

#include <chrono>
#include <cstdio>
#include <exception>
#include <thread>

#include "SimControl.h"
#include "SimPunches.h"
#include "SimSession.h"
#include "SimSessionIds.h"
#include "SimSockets.h"
#include "SimTcpConnection.h"
#include "SimUdpService.h"

namespace {

struct Sockets {
  SimSocket tcp = kNoSocket;
  SimSocket udp = kNoSocket;
  std::uint16_t port = 0;
};

// Both on one port number; with port 0 the system's choice for TCP is tried for UDP until one
// is free for both.
bool open_sockets(const SimOptions& options, Sockets& sockets) {
  const std::string& address = options.listen_address;
  if (!is_ipv4_text(address)) {
    std::fprintf(stderr, "zorvik-termsim: not an IPv4 address: %s\n", address.c_str());
    return false;
  }
  std::string error;
  // Retrying helps only when the system picks the port and both protocols need it; a fixed port
  // would fail the same way again.
  const int attempts = options.port == 0 && serves_tcp(options) && serves_udp(options) ? 50 : 1;
  for (int attempt = 0; attempt < attempts; ++attempt) {
    std::uint16_t port = options.port;
    if (serves_tcp(options)) {
      sockets.tcp = bind_socket(SimSocketKind::stream, address, port, error);
      if (sockets.tcp == kNoSocket) break;
      // With port 0 this is the number the system chose, which UDP must now get as well.
      port = port_of(sockets.tcp);
    }
    if (!serves_udp(options)) {
      sockets.port = port;
      return true;
    }
    sockets.udp = bind_socket(SimSocketKind::datagram, address, port, error);
    if (sockets.udp != kNoSocket) {
      sockets.port = port_of(sockets.udp);
      return true;
    }
    // Gives the TCP port back so that the next attempt can start from a fresh choice.
    if (sockets.tcp != kNoSocket) close_socket(sockets.tcp);
    sockets.tcp = kNoSocket;
  }
  std::fprintf(stderr, "zorvik-termsim: cannot listen on %s:%u: %s\n", address.c_str(),
               static_cast<unsigned>(options.port), error.c_str());
  return false;
}

void add_punches_forever(const SimOptions& options, SimLog& log, const SimClock& clock) {
  const auto every = std::chrono::milliseconds(options.add_punch_every_ms);
  for (auto next = std::chrono::steady_clock::now() + every;; next += every) {
    std::this_thread::sleep_until(next);
    log.add(SimPunch{log.next_user(), clock.now()});
  }
}

void reread_punch_file(const SimOptions& options, SimLog& log) {
  if (options.punches_file.empty()) return;
  try {
    // The file is parsed in full before the log is touched, so a bad line throws first and the old
    // punches stay.
    log.replace(load_punches(options.punches_file));
    std::fprintf(stderr, "zorvik-termsim: re-read %s\n", options.punches_file.c_str());
  } catch (const std::exception& error) {
    std::fprintf(stderr, "zorvik-termsim: kept the log: %s\n", error.what());
  }
}

}  // namespace

int run_server(const SimOptions& options, SimLog& log, const SimClock& clock) {
  SimControl control;  // before the threads below

  Sockets sockets;
  if (!open_sockets(options, sockets)) return 1;
  std::printf("listening on %s:%u\n", options.listen_address.c_str(), static_cast<unsigned>(sockets.port));
  std::fflush(stdout);

  SimSessionIds ids(options.single_session);
  // Lives on this stack frame while detached threads refer to it, so the function must not return
  // once they have started.
  const SimTerminal terminal{options, log, ids, clock};
  if (sockets.udp != kNoSocket) std::thread(serve_udp, sockets.udp, std::cref(terminal)).detach();
  if (options.add_punch_every_ms > 0)
    std::thread(add_punches_forever, std::cref(options), std::ref(log), std::cref(clock)).detach();

  // An event that is neither stop nor reread means a connection is waiting on the TCP socket.
  for (SimEvent event; (event = control.wait(sockets.tcp)) != SimEvent::stop;) {
    if (event == SimEvent::reread) {
      reread_punch_file(options, log);
      continue;
    }
    const SimSocket client = accept_connection(sockets.tcp);
    if (client != kNoSocket) std::thread(serve_tcp_connection, client, std::cref(terminal)).detach();
  }
  // Connection threads may still be running; leave without tearing down what they use.
  std::fflush(stdout);
  // Ends the process without running destructors; buffered output is not sure to be written, hence
  // the flush before it.
  std::_Exit(0);
}
