#pragma once
// What the operator asks of a running simulator, and new connections, awaited together.
// POSIX (SimControlPosix.cpp): SIGTERM and SIGINT stop it, SIGHUP re-reads the punch file.
// Windows (SimControlWin.cpp): Ctrl-C, Ctrl-Break and closing its console stop it; there is no
// re-read.
#include <memory>

#include "SimSockets.h"

enum class SimEvent { connection, reread, stop };

class SimControl {
 public:
  // Made before any other thread starts: on POSIX the signals are then taken by this object
  // alone, in every thread.
  SimControl();
  ~SimControl();
  SimControl(const SimControl&) = delete;
  SimControl& operator=(const SimControl&) = delete;

  // Waits until `listener` has a connection waiting (never, for kNoSocket) or a request came.
  SimEvent wait(SimSocket listener);

 private:
  struct State;
  std::unique_ptr<State> state_;
};
