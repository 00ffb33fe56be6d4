/*
 * Turns termination signals and the session manager's request into endRequested. The handler
 * writes the signal's number into one end of a socket pair; the notifier on the other end wakes
 * the event loop, where take_signal reads it. The reason is set before each emit, so a connected
 * slot can already read it.
 */
#include "desktop/EndRequests.h"

#include <QGuiApplication>
#include <QSessionManager>

#include <csignal>

#ifndef Q_OS_WIN
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace {

#ifndef Q_OS_WIN
// The signal handler may only write a byte; the GUI thread reads it from the other end.
int g_signal_pipe[2] = {-1, -1};

void on_signal(int number) {
  const unsigned char byte = static_cast<unsigned char>(number);
  [[maybe_unused]] const ssize_t written = ::write(g_signal_pipe[1], &byte, 1);
}
#endif

}  // namespace

EndRequests::EndRequests(QObject* parent) : QObject(parent) {
#ifndef Q_OS_WIN
  // The pair must exist before the handlers that write to it. If it cannot be made, notifier_
  // stays null and the signals keep the disposition they had.
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signal_pipe) == 0) {
    notifier_ = std::make_unique<QSocketNotifier>(g_signal_pipe[0], QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &EndRequests::take_signal);
    struct sigaction action {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    // System calls that a signal interrupts are resumed where possible instead of failing with
    // EINTR.
    action.sa_flags = SA_RESTART;
    for (const int number : {SIGTERM, SIGINT, SIGHUP}) sigaction(number, &action, nullptr);
  }
#endif
  // The session manager asks before the desktop session ends; nothing waits for the operator.
  connect(qGuiApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager&) {
    reason_ = QStringLiteral("the desktop session ends");
    emit endRequested();
  });
}

EndRequests::~EndRequests() {
#ifndef Q_OS_WIN
  if (!notifier_) return;
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  // Default handling returns before the descriptors close, so no late signal writes to a closed or
  // reused one.
  for (const int number : {SIGTERM, SIGINT, SIGHUP}) sigaction(number, &action, nullptr);
  notifier_.reset();
  ::close(g_signal_pipe[0]);
  ::close(g_signal_pipe[1]);
  g_signal_pipe[0] = g_signal_pipe[1] = -1;
#endif
}

void EndRequests::take_signal() {
#ifndef Q_OS_WIN
  unsigned char byte = 0;
  // Takes one byte per activation; with more waiting, the notifier fires again, so two signals
  // give two requests.
  if (::read(g_signal_pipe[0], &byte, 1) != 1) return;
  reason_ = byte == SIGTERM  ? QStringLiteral("SIGTERM")
            : byte == SIGINT ? QStringLiteral("SIGINT")
                             : QStringLiteral("SIGHUP");
  emit endRequested();
#endif
}
