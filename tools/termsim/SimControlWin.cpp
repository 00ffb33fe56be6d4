#include <windows.h>

#include <atomic>

#include "SimControl.h"

namespace {

// The stop request: set by the console's control handler, which Windows runs on a thread of its
// own, and read by SimControl::wait. The handler gets no context argument, so the flag cannot be
// a member of SimControl; this one slot, reached only through this function, is the narrowest
// place the handler can reach.
std::atomic<bool>& stop_asked() {
  static std::atomic<bool> asked{false};
  return asked;
}

BOOL WINAPI on_console_control(DWORD) {
  stop_asked() = true;
  return TRUE;
}

constexpr int kLookEveryMs = 100;

}  // namespace

struct SimControl::State {};

SimControl::SimControl() : state_(std::make_unique<State>()) { SetConsoleCtrlHandler(on_console_control, TRUE); }

SimControl::~SimControl() { SetConsoleCtrlHandler(on_console_control, FALSE); }

SimEvent SimControl::wait(SimSocket listener) {
  for (;;) {
    if (stop_asked()) return SimEvent::stop;
    if (listener == kNoSocket) {
      Sleep(kLookEveryMs);
    } else if (wait_readable(listener, kLookEveryMs)) {
      return SimEvent::connection;
    }
  }
}
