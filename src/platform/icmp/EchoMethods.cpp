/*
 * Finds a way to send echoes by probing each in turn, and builds the facility for a chosen one. A
 * socket kind is probed by opening and closing a socket without sending; the ping command is
 * probed by a real run against the loopback address. The reasons for refused sockets are gathered
 * on the way and reach the operator's message only when every probe has failed.
 */
#include "platform/icmp/EchoMethods.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/icmp/PingCommandEcho.h"
#include "platform/icmp/SocketEcho.h"

namespace icmp {
namespace {

bool socket_allowed(bool raw, std::string& refusal) {
  const int fd = open_icmp_socket(raw);
  if (fd < 0) {
    // errno is read right after the failed open, before another call can change it.
    refusal = std::strerror(errno);
    return false;
  }
  ::close(fd);
  return true;
}

// ping exits with 2 when it cannot send at all (no privilege of its own, for instance).
bool ping_command_works(const std::string& program) {
  // Status 1, no answer, still shows that ping could send. A run that did not start or had to be
  // stopped gives nullopt, which equals neither number.
  const std::optional<int> status = run_ping_once(program, "127.0.0.1", 1.0);
  return status == 0 || status == 1;
}

}  // namespace

const char* method_name(EchoMethod method) {
  switch (method) {
    case EchoMethod::datagram_socket: return "ICMP datagram socket";
    case EchoMethod::raw_socket: return "raw ICMP socket";
    case EchoMethod::ping_command: return "ping command";
  }
  // The enumerators all return above; this keeps any other value from running off the end of the
  // function.
  return "?";
}

std::string find_ping_command() {
  for (const char* candidate : {"/usr/bin/ping", "/bin/ping"}) {
    if (::access(candidate, X_OK) == 0) return candidate;
  }
  return "";
}

std::optional<EchoMethod> detect_echo_method(std::string& why_not) {
  std::string datagram_refusal, raw_refusal;
  if (socket_allowed(false, datagram_refusal)) return EchoMethod::datagram_socket;
  if (socket_allowed(true, raw_refusal)) return EchoMethod::raw_socket;
  const std::string ping = find_ping_command();
  if (!ping.empty() && ping_command_works(ping)) return EchoMethod::ping_command;

  // Both socket probes have failed by now, so both refusal texts are filled in.
  why_not =
      "The terminals cannot be checked for reachability: this program cannot send ICMP echo "
      "requests. ICMP sockets are refused (" +
      datagram_refusal +
      "); allow them for all users with: sysctl -w net.ipv4.ping_group_range=\"0 2147483647\". "
      "Raw sockets are refused (" +
      raw_refusal + "); run as root or grant the program cap_net_raw (setcap cap_net_raw+ep <program>). ";
  why_not += ping.empty() ? "No ping command was found in /usr/bin or /bin; install iputils-ping."
                          : "The ping command " + ping +
                                " cannot send either; reinstall iputils-ping "
                                "or grant it cap_net_raw (setcap cap_net_raw+ep " +
                                ping + ").";
  return std::nullopt;
}

std::unique_ptr<EchoFacility> make_echo_facility(EchoMethod method) {
  switch (method) {
    case EchoMethod::datagram_socket: return std::make_unique<SocketEcho>(false);
    case EchoMethod::raw_socket: return std::make_unique<SocketEcho>(true);
    case EchoMethod::ping_command: return std::make_unique<PingCommandEcho>(find_ping_command());
  }
  return nullptr;
}

}  // namespace icmp
