// zorvik-devservice: stands in for the web service on a loopback address, for development and
// tests. Prints "listening on URL" once ready; ends on SIGTERM or SIGINT.
#include <QCoreApplication>
#include <QSocketNotifier>

#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <exception>

#include "DaySummaryStore.h"
#include "DevOptions.h"
#include "DevService.h"

namespace {

// The handler writes to end 1, the notifier in main watches end 0.
int signal_pipe[2] = {-1, -1};

void on_signal(int) {
  const char byte = 1;
  // A signal handler may only call async-signal-safe functions. write() is one, quit() is not, so
  // a byte wakes the event loop instead.
  [[maybe_unused]] const auto written = ::write(signal_pipe[1], &byte, 1);
}

int dump(const QString& db_file) {
  const DaySummaryStore store(db_file);
  for (const auto& row : store.all()) std::printf("%s\n", jsontext::compact(row).c_str());
  return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
  QCoreApplication app(argc, argv);
  int exit_code = 0;
  const auto options = parse_dev_options(app.arguments(), exit_code);
  if (!options) return exit_code;

  try {
    if (options->dump) return dump(options->db_file);

    // The pair must exist before the handlers that write to it. A signal that comes before exec()
    // is not lost: its byte waits in the socket.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signal_pipe) != 0) return 1;
    std::signal(SIGTERM, on_signal);
    std::signal(SIGINT, on_signal);
    QSocketNotifier quit_notifier(signal_pipe[0], QSocketNotifier::Read);
    QObject::connect(&quit_notifier, &QSocketNotifier::activated, &app, &QCoreApplication::quit);

    DevService service(*options);
    const QString url = service.start();
    std::printf("listening on %s\n", qPrintable(url));
    // Output to a pipe is buffered, so a waiting parent process would not see the line without
    // this.
    std::fflush(stdout);
    return app.exec();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "zorvik-devservice: %s\n", error.what());
    return 1;
  }
}
