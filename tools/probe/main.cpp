// zorvik-probe: runs the client's terminal steps from the command line, for diagnosis.
#include <QCoreApplication>

#include <iostream>

#include "platform/icmp/IcmpEcho.h"
#include "ProbeCommands.h"

namespace {

struct Subcommand {
  const char* name;
  const char* usage;  // what follows the command name
  int (*run)(const Arguments& arguments);
};

// A new subcommand is one more line here.
const Subcommand kSubcommands[] = {
    {"devices", "devices LIST [--comm-key N]", run_devices},
    {"punches", "punches LIST [--comm-key N]", run_punches},
    {"payload", "payload LIST --last-date \"YYYY-MM-DD HH:MM:SS\" [--reset yes|no] [--ins JSON] [--comm-key N]",
     run_payload},
};

int usage() {
  const char* lead = "usage: ";
  for (const Subcommand& subcommand : kSubcommands) {
    std::cerr << lead << "zorvik-probe " << subcommand.usage << '\n';
    lead = "       ";
  }
  std::cerr << "LIST: terminal addresses joined by \"=\", as in the stored address list\n";
  return kExitBadArguments;
}

}  // namespace

int main(int argc, char* argv[]) {
  // Qt's application object for the workers' threads; it is not given our arguments.
  int qt_argc = 1;
  QCoreApplication application(qt_argc, argv);

  if (argc < 2) return usage();
  const std::string name = argv[1];
  const Arguments arguments(argv + 2, argv + argc);
  for (const Subcommand& subcommand : kSubcommands) {
    if (name != subcommand.name) continue;
    try {
      const int status = subcommand.run(arguments);
      return status == kExitBadArguments ? usage() : status;
    } catch (const icmp::EchoUnavailable& unavailable) {
      std::cerr << "zorvik-probe: " << unavailable.what() << '\n';
      return kExitFailed;
    }
  }
  return usage();
}
