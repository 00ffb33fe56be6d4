/*
 * Makes the three signals readable on a signalfd, so that one poll in wait() covers them and the
 * listener. They must stay blocked: an unblocked SIGTERM would by default end the process instead
 * of arriving here.
 */
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>

#include "SimControl.h"

struct SimControl::State {
  int signal_fd = -1;
};

SimControl::SimControl() : state_(std::make_unique<State>()) {
  sigset_t handled;
  sigemptyset(&handled);
  sigaddset(&handled, SIGTERM);
  sigaddset(&handled, SIGINT);
  sigaddset(&handled, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &handled, nullptr);  // inherited by every thread started later
  state_->signal_fd = ::signalfd(-1, &handled, SFD_CLOEXEC);
}

SimControl::~SimControl() {
  if (state_->signal_fd >= 0) ::close(state_->signal_fd);
}

SimEvent SimControl::wait(SimSocket listener) {
  for (;;) {
    pollfd watched[2] = {{state_->signal_fd, POLLIN, 0}, {static_cast<int>(listener), POLLIN, 0}};
    // Without a listener only the first entry is handed to poll.
    if (::poll(watched, listener != kNoSocket ? 2 : 1, -1) < 0) {
      if (errno == EINTR) continue;
      return SimEvent::stop;
    }
    // Looked at before the listener, so waiting connections cannot hold back a stop.
    if (watched[0].revents & POLLIN) {
      signalfd_siginfo info{};
      if (::read(state_->signal_fd, &info, sizeof info) != sizeof info) continue;
      return info.ssi_signo == SIGHUP ? SimEvent::reread : SimEvent::stop;
    }
    if (listener != kNoSocket && (watched[1].revents & POLLIN)) return SimEvent::connection;
  }
}
