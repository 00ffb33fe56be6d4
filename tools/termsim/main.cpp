// A simulated attendance terminal on TCP and UDP for tests and benchmarks of the terminal client.
#include <QCoreApplication>

#include <cstdio>
#include <exception>

#include "SimClock.h"
#include "SimCommandLine.h"
#include "SimLog.h"
#include "SimPunches.h"
#include "SimPusher.h"
#include "SimServer.h"

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  QCoreApplication::setApplicationName("zorvik-termsim");
  const SimCommandLine command_line = parse_command_line(QCoreApplication::arguments());
  if (command_line.outcome == SimCommandLine::Outcome::Help) {
    std::fputs(qPrintable(command_line.message), stdout);
    return 0;
  }
  if (command_line.outcome == SimCommandLine::Outcome::Error) {
    std::fputs(qPrintable(command_line.message), stderr);
    return 2;
  }
  const SimOptions& options = command_line.options;
  try {
    SimLog log(options.record_size, options.log_capacity);
    if (!options.punches_file.empty()) log.replace(load_punches(options.punches_file));
    else if (options.generate) log.replace(generate_punches(*options.generate));
    log.tables();  // laid out before the ready line, so the first reader does not wait for it
    const SimClock clock(options.clock_offset_s);
    if (!options.push_to.empty()) return run_pusher(options, log, clock);
    return run_server(options, log, clock);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "zorvik-termsim: %s\n", error.what());
    return 1;
  }
}
