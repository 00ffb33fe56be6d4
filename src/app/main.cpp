#include <QApplication>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "desktop/AssetReport.h"
#include "desktop/DesktopSession.h"
#include "lib/actions/login/LoginActions.h"
#include "lib/core/LargeBuffers.h"
#include "lib/core/PushCycle.h"
#include "lib/core/StartupChoice.h"
#include "lib/helpers/Helpers.h"
#include "platform/instance/SingleInstance.h"

namespace {

// The windows are closed; their countdowns have stopped. A push cycle still running gets a few
// seconds to end, and so does a sign-in's exchange; after that the process ends without them,
// never in the middle of a record write.
int finish(int exit_code) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  if (push_cycle_mutex().try_lock_until(until) && sign_in_mutex().try_lock_until(until)) return exit_code;
  hold_user_data_for_exit();
  std::fflush(nullptr);
  std::_Exit(exit_code);
}

bool asks_for_assets(int argc, char* argv[]) { return argc == 2 && std::strcmp(argv[1], "--print-assets") == 0; }

// Another process pushes with these settings: it shows its window instead, and this one ends.
int hand_over(const instance::SingleInstance& running) {
  if (running.ask_running_to_show()) return 0;
  std::cerr << "zorvik: already running for these settings (process " << running.holder_pid()
            << "), but it did not answer; lock file " << running.lock_file().toStdString() << std::endl;
  return 1;
}

}  // namespace

int main(int argc, char* argv[]) {
  if (asks_for_assets(argc, argv)) {
    QApplication app(argc, argv);
    return report_assets(std::cout);
  }

  give_large_buffers_back_at_once();
  // The stored record is made sure of and read before any application object or window exists.
  Json record;
  try {
    ensure_user_data(kDefaultWatermark);
    record = read_user_data();
  } catch (const StoredRecordError& error) {
    std::cerr << "zorvik: " << error.what() << std::endl;
    return 1;
  }

  QApplication app(argc, argv);
  instance::SingleInstance instance(settings_location());
  switch (instance.claim()) {
    case instance::SingleInstance::Claim::HeldByOther: return hand_over(instance);
    case instance::SingleInstance::Claim::Failed:
      std::cerr << "zorvik: " << instance.error().toStdString() << std::endl;
      return 1;
    case instance::SingleInstance::Claim::Claimed:
      if (!instance.error().isEmpty()) {
        std::cerr << "zorvik: " << instance.error().toStdString() << "; a later start cannot hand over to this one"
                  << std::endl;
      }
      break;
  }

  DesktopSession desktop;
  QObject::connect(&instance, &instance::SingleInstance::showRequested, &desktop.windows(), &CurrentWindow::present);
  // One set of terminal sessions and one punch journal for every window, worker and push cycle of
  // the process; what the journal's opening had to say goes to the push page.
  std::string journal_notice;
  const auto journal = open_punch_journal(journal_notice);
  if (!journal_notice.empty()) std::cerr << "zorvik: " << journal_notice << std::endl;
  const Params params = Params()
                            .with("screen", desktop.registry())
                            .with("terminals", std::make_shared<TerminalSessions>())
                            .with("journal", journal)
                            .with("journal_notice", Json(journal_notice));
  QMainWindow* window = params.screen()->construct(first_window_name(record), params);
  window->show();
  return finish(app.exec());
}
