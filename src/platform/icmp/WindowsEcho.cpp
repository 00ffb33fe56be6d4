#include "platform/icmp/WindowsEcho.h"

// clang-format off: winsock2.h must come before windows.h, and both before iphlpapi/icmpapi.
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

#include "platform/icmp/Deadline.h"

namespace icmp {
namespace {

// The same rule as is_address_text of AddressText.h (which is POSIX-only through <netinet/in.h>):
// letters, digits, '.', '-', ':' only, not empty, not starting with '-'; never trimmed.
bool usable_address_text(const std::string& text) {
  if (text.empty() || text.front() == '-') return false;
  return std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '-' || c == ':';
  });
}

std::optional<IN_ADDR> resolve_ipv4(const std::string& text) {
  if (!usable_address_text(text)) return std::nullopt;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(text.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) return std::nullopt;
  IN_ADDR address{};
  std::memcpy(&address, &reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr, sizeof address);
  freeaddrinfo(found);
  return address;
}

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

std::string last_error_text(DWORD code) {
  char* text = nullptr;
  const DWORD size = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                        FORMAT_MESSAGE_IGNORE_INSERTS,
                                    nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string message = size > 0 && text != nullptr ? std::string(text, size) : "error " + std::to_string(code);
  if (text != nullptr) LocalFree(text);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' ')) {
    message.pop_back();
  }
  return message;
}

// The time-out in whole milliseconds, at least 1 (0 would not wait at all), at most an hour.
DWORD timeout_milliseconds(double seconds) {
  const double clamped = std::isfinite(seconds) ? std::clamp(seconds, 0.0, 3600.0) : 0.0;
  return std::max<DWORD>(1, static_cast<DWORD>(std::ceil(clamped * 1000.0)));
}

}  // namespace

WindowsEcho::WindowsEcho() {
  WSADATA data{};
  const int started = WSAStartup(MAKEWORD(2, 2), &data);
  if (started != 0) {
    throw EchoUnavailable("Cannot start Winsock for the reachability check: " + last_error_text(started));
  }
}

WindowsEcho::~WindowsEcho() { WSACleanup(); }

std::optional<double> WindowsEcho::echo(const std::string& address, double timeout_seconds) {
  const std::optional<IN_ADDR> target = resolve_ipv4(address);
  if (!target) return std::nullopt;

  IcmpHandle icmp;
  if (!icmp.valid()) {
    throw EchoUnavailable("Cannot open the ICMP helper (iphlpapi) for the reachability check: " +
                          last_error_text(GetLastError()));
  }

  static const char payload[] = "zorvik reachability check";
  // The reply buffer: one ICMP_ECHO_REPLY, the echoed data, 8 bytes for an ICMP error and an
  // IO_STATUS_BLOCK, as IcmpSendEcho2 requires.
  std::vector<unsigned char> reply(sizeof(ICMP_ECHO_REPLY) + sizeof payload + 8 + sizeof(IO_STATUS_BLOCK));
  const Deadline deadline(timeout_seconds);
  const DWORD replies = IcmpSendEcho2(icmp.get(), nullptr, nullptr, nullptr, target->S_un.S_addr,
                                      const_cast<char*>(payload), static_cast<WORD>(sizeof payload), nullptr,
                                      reply.data(), static_cast<DWORD>(reply.size()),
                                      timeout_milliseconds(timeout_seconds));
  // 0: timed out, no route, unreachable; every such case is "no reply".
  if (replies == 0) return std::nullopt;
  const auto* answer = reinterpret_cast<const ICMP_ECHO_REPLY*>(reply.data());
  if (answer->Status != IP_SUCCESS || answer->Address != target->S_un.S_addr) return std::nullopt;
  // The steady clock, not the reply's whole-millisecond RoundTripTime (0 on loopback).
  return deadline.elapsed_seconds();
}

EchoFacility& system_echo() {
  static WindowsEcho facility;
  return facility;
}

}  // namespace icmp
