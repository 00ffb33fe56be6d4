#include "platform/icmp/WindowsEcho.h"

// winsock2.h must come before windows.h, and both before iphlpapi/icmpapi.
// clang-format off
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <winternl.h>
#include <iphlpapi.h>
#include <icmpapi.h>
// clang-format on

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/icmp/AddressText.h"
#include "platform/icmp/Deadline.h"
#include "platform/winsock/Winsock.h"

namespace icmp {
namespace {

class IcmpHandle {
 public:
  IcmpHandle() : handle_(IcmpCreateFile()) {}
  ~IcmpHandle() {
    if (valid()) IcmpCloseHandle(handle_);
  }
  IcmpHandle(const IcmpHandle&) = delete;
  IcmpHandle& operator=(const IcmpHandle&) = delete;
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

// The time-out in whole milliseconds, at least 1 (0 would not wait at all), at most an hour.
DWORD timeout_milliseconds(double seconds) {
  const double clamped = std::isfinite(seconds) ? std::clamp(seconds, 0.0, 3600.0) : 0.0;
  return std::max<DWORD>(1, static_cast<DWORD>(std::ceil(clamped * 1000.0)));
}

}  // namespace

WindowsEcho::WindowsEcho() {
  try {
    winsock::ensure_started();
  } catch (const winsock::Unavailable& failure) {
    throw EchoUnavailable(std::string(failure.what()) + " (needed for the reachability check)");
  }
}

std::optional<double> WindowsEcho::echo(const std::string& address, double timeout_seconds) {
  const std::optional<Ipv4Address> target = resolve_ipv4(address);
  if (!target) return std::nullopt;

  IcmpHandle icmp;
  if (!icmp.valid()) {
    throw EchoUnavailable("Cannot open the ICMP helper (iphlpapi) for the reachability check: " +
                          winsock::error_text(static_cast<int>(GetLastError())));
  }

  static const char payload[] = "zorvik reachability check";
  // The reply buffer: one ICMP_ECHO_REPLY, the echoed data, 8 bytes for an ICMP error and an
  // IO_STATUS_BLOCK, as IcmpSendEcho2 requires.
  std::vector<unsigned char> reply(sizeof(ICMP_ECHO_REPLY) + sizeof payload + 8 + sizeof(IO_STATUS_BLOCK));
  const Deadline deadline(timeout_seconds);
  const DWORD replies = IcmpSendEcho2(icmp.get(), nullptr, nullptr, nullptr, target->network_order,
                                      const_cast<char*>(payload), static_cast<WORD>(sizeof payload), nullptr,
                                      reply.data(), static_cast<DWORD>(reply.size()),
                                      timeout_milliseconds(timeout_seconds));
  // 0: timed out, no route, unreachable; every such case is "no reply".
  if (replies == 0) return std::nullopt;
  const auto* answer = reinterpret_cast<const ICMP_ECHO_REPLY*>(reply.data());
  if (answer->Status != IP_SUCCESS || answer->Address != target->network_order) return std::nullopt;
  // The steady clock, not the reply's whole-millisecond RoundTripTime (0 on loopback).
  return deadline.elapsed_seconds();
}

EchoFacility& system_echo() {
  static WindowsEcho facility;
  return facility;
}

}  // namespace icmp
