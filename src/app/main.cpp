#include <QApplication>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "lib/actions/login/LoginActions.h"
#include "lib/helpers/Helpers.h"
#include "lib/core/LargeBuffers.h"
#include "lib/core/PushCycle.h"
#include "lib/core/StartupChoice.h"
#include "lib/imports/screens.h"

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

}  // namespace

int main(int argc, char* argv[]) {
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
  // One set of terminal sessions for every window, worker and push cycle of the process.
  const Params params = Params().with("screen", get_screen()).with("terminals", std::make_shared<TerminalSessions>());
  QMainWindow* window = params.screen()->construct(first_window_name(record), params);
  window->show();
  return finish(app.exec());
}
