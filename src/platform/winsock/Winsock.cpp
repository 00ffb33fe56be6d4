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

std::string utf8(const wchar_t* text, int length) {
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) return {};
  std::string converted(static_cast<std::size_t>(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, length, converted.data(), bytes, nullptr, nullptr);
  return converted;
}

}  // namespace

void ensure_started() {
  static const Session session;
  if (session.result() != 0) throw Unavailable("Cannot start Winsock: " + error_text(session.result()));
}

std::string error_text(int code) {
  // The wide call: the ANSI one gives the text in the system's code page, not UTF-8.
  wchar_t* text = nullptr;
  const DWORD size = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                        FORMAT_MESSAGE_IGNORE_INSERTS,
                                    nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&text), 0,
                                    nullptr);
  std::string message = size > 0 && text != nullptr ? utf8(text, static_cast<int>(size)) : "";
  if (text != nullptr) LocalFree(text);
  while (!message.empty() &&
         (message.back() == '\n' || message.back() == '\r' || message.back() == ' ' || message.back() == '.')) {
    message.pop_back();
  }
  return message.empty() ? "error " + std::to_string(code) : message;
}

}  // namespace winsock
