#include "platform/winsock/Winsock.h"

// winsock2.h before windows.h
// clang-format off
#include <winsock2.h>
#include <windows.h>
// clang-format on

namespace winsock {
namespace {

// WSACleanup is left to the end of the process: sockets of worker threads may outlive any
// object that could own the session.
class Session {
 public:
  Session() : result_(WSAStartup(MAKEWORD(2, 2), &data_)) {}
  int result() const { return result_; }

 private:
  WSADATA data_{};
  int result_;
};

}  // namespace

void ensure_started() {
  static const Session session;
  if (session.result() != 0) throw Unavailable("Cannot start Winsock: " + error_text(session.result()));
}

std::string error_text(int code) {
  char* text = nullptr;
  const DWORD size = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                        FORMAT_MESSAGE_IGNORE_INSERTS,
                                    nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string message = size > 0 && text != nullptr ? std::string(text, size) : "error " + std::to_string(code);
  if (text != nullptr) LocalFree(text);
  while (!message.empty() &&
         (message.back() == '\n' || message.back() == '\r' || message.back() == ' ' || message.back() == '.')) {
    message.pop_back();
  }
  return message;
}

}  // namespace winsock
