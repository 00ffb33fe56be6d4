// zorvik-quit: asks the client that runs for this user's settings to quit, as its tray's Quit
// does, and waits until its process has ended, so that its files can be replaced or removed.
// Exit status: 0 it has quit, 3 none was running, 1 it is still running (a sentence on stderr).
#include <QCommandLineParser>
#include <QCoreApplication>

#include <iostream>

#include "lib/helpers/Helpers.h"
#include "platform/instance/SingleInstance.h"

namespace {

constexpr int kQuitStatus = 0;
constexpr int kStillRunningStatus = 1;
constexpr int kNoneRunningStatus = 3;

}  // namespace

int main(int argc, char* argv[]) {
  QCoreApplication app(argc, argv);
  QCommandLineParser parser;
  parser.setApplicationDescription(
      "Asks the Zorvik client running for this user's settings to quit, and waits until it has ended.");
  parser.addHelpOption();
  const QCommandLineOption wait_option("wait", "How long to wait for it, in seconds (default 60).", "seconds", "60");
  parser.addOption(wait_option);
  parser.process(app);
  bool number = false;
  const int seconds = parser.value(wait_option).toInt(&number);
  if (!number || seconds < 1 || seconds > 3600) {
    std::cerr << "zorvik-quit: --wait takes a number of seconds from 1 to 3600" << std::endl;
    return 2;
  }

  const instance::SingleInstance running(settings_location());
  switch (running.ask_running_to_quit(seconds * 1000)) {
    case instance::SingleInstance::QuitOutcome::ended:
      std::cout << "Zorvik was running and has quit." << std::endl;
      return kQuitStatus;
    case instance::SingleInstance::QuitOutcome::none_running:
      std::cout << "Zorvik is not running." << std::endl;
      return kNoneRunningStatus;
    case instance::SingleInstance::QuitOutcome::still_running: break;
  }
  std::cerr << "zorvik-quit: Zorvik is still running (process " << running.holder_pid() << ") and did not quit within "
            << seconds << " s. Quit it from its icon in the notification area and try again." << std::endl;
  return kStillRunningStatus;
}
