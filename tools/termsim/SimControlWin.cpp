#include <windows.h>

#include <atomic>

#include "SimControl.h"

namespace {

// Set by the console's control handler, which Windows runs on a thread of its own.
std::atomic<bool> stop_asked{false};

BOOL WINAPI on_console_control(DWORD) {
  stop_asked = true;
  return TRUE;
}

constexpr int kLookEveryMs = 100;

}  // namespace

struct SimControl::State {};

SimControl::SimControl() : state_(std::make_unique<State>()) { SetConsoleCtrlHandler(on_console_control, TRUE); }

SimControl::~SimControl() { SetConsoleCtrlHandler(on_console_control, FALSE); }

SimEvent SimControl::wait(SimSocket listener) {
  for (;;) {
    if (stop_asked) return SimEvent::stop;
    if (listener == kNoSocket) {
      Sleep(kLookEveryMs);
    } else if (wait_readable(listener, kLookEveryMs)) {
      return SimEvent::connection;
    }
  }
}
