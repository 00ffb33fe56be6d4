#include <QApplication>
#include <QThread>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <optional>

#include "StartupFailure.h"
#include "desktop/AssetReport.h"
#include "desktop/DesktopSession.h"
#include "desktop/EndRequests.h"
#include "lib/core/ClientTurns.h"
#include "lib/core/ClientVersion.h"
#include "lib/core/EndDeadline.h"
#include "lib/core/EventLog.h"
#include "lib/core/LargeBuffers.h"
#include "lib/core/PushCycle.h"
#include "lib/core/ServiceDataBounds.h"
#include "lib/core/StartupChoice.h"
#include "lib/helpers/Helpers.h"
#include "platform/autostart/Autostart.h"
#include "platform/instance/SingleInstance.h"
#include "screens/DashboardScreen/DashboardScreen.h"
#include "screens/DashboardScreen/PushTerminals/PushReceiverHost.h"

namespace {

// The windows are closed; their countdowns have stopped. A push cycle or pushed upload still
// running gets a few seconds to end, and so does a sign-in's exchange; `quiet` keeps the turns
// they leave, so that none starts while the process ends. After that the process ends without
// them, never in the middle of a record write, and with the lock files removed (what the cycle
// sent without an answer goes again at the next start).
int finish(int exit_code, ClientTurns& turns, std::optional<ClientTurns::Quiet>& quiet,
           std::unique_ptr<instance::SingleInstance>& instance) {
  quiet = turns.wait_for_quiet(std::chrono::steady_clock::now() + std::chrono::seconds(3));
  if (quiet->reached()) return exit_code;
  hold_user_data_for_exit();
  instance.reset();
  std::fflush(nullptr);
  std::_Exit(exit_code);
}

// The client was asked to end and has not ended within kEndBound: something the orderly end waits
// for does not answer. It ends now as finish() ends it when a cycle outlasts its few seconds: no
// record write cut off, the journal's transactions whole; its lock files stay as a killed
// client's do, and the next start removes them.
[[noreturn]] void end_at_once(const std::shared_ptr<EventLog>& log) {
  if (log) {
    log->write("Ending at once: still running " + std::to_string(kEndBound.count()) + " s after it was asked to end");
  }
  hold_user_data_for_exit();
  std::fflush(nullptr);
  std::_Exit(0);
}

// A test makes the orderly end wait as a step that never returns would:
// ZORVIK_END_STALL_MS_FOR_TESTS=N holds the GUI thread N ms once the client was asked to end.
void stall_end_for_tests() {
  bool number = false;
  const int ms = qEnvironmentVariableIntValue("ZORVIK_END_STALL_MS_FOR_TESTS", &number);
  if (number && ms > 0) QThread::msleep(static_cast<unsigned long>(ms));
}

bool has_switch(int argc, char* argv[], const char* name) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], name) == 0) return true;
  }
  return false;
}

bool asks_for_assets(int argc, char* argv[]) { return argc == 2 && std::strcmp(argv[1], "--print-assets") == 0; }

// The report needs no screen: without a display it is made on the offscreen platform.
void draw_offscreen_without_a_display() {
#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
  if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
      qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
#endif
}

// The Windows build's threads end with a crash when one of them used a regular expression that
// needed a larger JIT stack (the event log's masking of secrets does, from the push cycle's
// workers): the thread's stack is freed at its exit after the thread's storage is gone. Without
// the JIT no such stack is made; the patterns run as fast as needed for a log line.
void match_text_without_jit_on_windows() {
#ifdef Q_OS_WIN
  qputenv("QT_ENABLE_REGEXP_JIT", "0");
#endif
}

// Another process pushes with these settings: it shows its window instead, and this one ends.
int hand_over(const instance::SingleInstance& running) {
  if (running.ask_running_to_show()) return 0;
  tell_startup_failure("already running for these settings (process " + std::to_string(running.holder_pid()) +
                       "), but it did not answer; lock file " + running.lock_file().toStdString());
  return 1;
}

// What the service handed over at sign-in is bounded at start as at sign-in; a record past the
// bounds is left as it is.
void check_stored_members(const Json& record) {
  const std::string outsized = stored_members_out_of_bounds(record);
  if (outsized.empty()) return;
  throw StoredRecordError("The stored settings hold more than the client keeps: " + outsized + " in UserData of " +
                          settings_location().toStdString() +
                          " (left unchanged; remove it and sign in again to start afresh)");
}

}  // namespace

int main(int argc, char* argv[]) {
  match_text_without_jit_on_windows();
  if (asks_for_assets(argc, argv)) {
    draw_offscreen_without_a_display();
    QApplication app(argc, argv);
    return report_assets(std::cout);
  }
  // Started with the computer: a signed-in client stays in the tray.
  const bool in_background = has_switch(argc, argv, autostart::kBackgroundSwitch);

  give_large_buffers_back_at_once();
  // The stored record is made sure of and read before any application object or window exists.
  Json record;
  try {
    ensure_user_data(kDefaultWatermark);
    record = read_user_data();
    check_stored_members(record);
  } catch (const StoredRecordError& error) {
    tell_startup_failure(error.what());
    return 1;
  }

  // Before the application and everything the orderly end destroys, so that its bound covers them.
  std::shared_ptr<EventLog> log;
  EndDeadline end_deadline([&log] { end_at_once(log); });
  // The push cycle's and the sign-in's turns of this process, for every window; and the turns the
  // end of the process takes, released only after the windows and their threads are gone.
  const auto turns = std::make_shared<ClientTurns>();
  std::optional<ClientTurns::Quiet> quiet;
  QApplication app(argc, argv);
  auto instance = std::make_unique<instance::SingleInstance>(settings_location());
  switch (instance->claim()) {
    case instance::SingleInstance::Claim::HeldByOther: return hand_over(*instance);
    case instance::SingleInstance::Claim::Failed: tell_startup_failure(instance->error().toStdString()); return 1;
    case instance::SingleInstance::Claim::Claimed:
      if (!instance->error().isEmpty()) {
        std::cerr << "zorvik: " << instance->error().toStdString() << "; a later start cannot hand over to this one"
                  << std::endl;
      }
      break;
  }

  log = std::make_shared<EventLog>(EventLog::default_path());
  log->write(std::string("Zorvik ") + kClientVersion + " started" + (in_background ? " with the computer" : ""));
  DesktopSession desktop;
  QObject::connect(instance.get(), &instance::SingleInstance::showRequested, &desktop.windows(),
                   &CurrentWindow::present);
  EndRequests ends;
  QObject::connect(&ends, &EndRequests::endRequested, &desktop.background(), [&] {
    end_deadline.arm(kEndBound);
    log->write("Ending: " + ends.last_reason().toStdString());
    stall_end_for_tests();
    desktop.background().quit();
  });
  // An installer replacing or removing the client asks it to end first, and waits for its process.
  QObject::connect(instance.get(), &instance::SingleInstance::quitRequested, &desktop.background(), [&] {
    end_deadline.arm(kEndBound);
    log->write("Ending: asked to quit (an installer replacing or removing the client)");
    stall_end_for_tests();
    desktop.background().quit();
  });
  // However else it ends (the tray's Quit, the last window closed), what follows the event loop
  // is bounded too.
  QObject::connect(&app, &QCoreApplication::aboutToQuit, [&end_deadline] { end_deadline.arm(kEndBound); });
  // One set of terminal sessions and one punch journal for every window, worker and push cycle of
  // the process; what the journal's opening had to say goes to the push page.
  std::string journal_notice;
  const auto journal = open_punch_journal(journal_notice);
  if (!journal_notice.empty()) {
    std::cerr << "zorvik: " << journal_notice << std::endl;
    log->write(journal_notice);
  }
  const Params params = Params()
                            .with("screen", desktop.registry())
                            .with("terminals", std::make_shared<TerminalSessions>())
                            .with("turns", turns)
                            .with("log", log)
                            .with("journal", journal)
                            .with("journal_notice", Json(journal_notice));
  QMainWindow* window = params.screen()->construct(first_window_name(record), params);
  if (in_background && desktop.background().dashboard() == window) {
    window->hide();
  } else {
    window->show();
  }
  const int exit_code = app.exec();
  // The windows are not destroyed at exit: the push listener's threads end here, before the
  // objects they use go with the process.
  if (DashboardScreen* dashboard = desktop.background().dashboard()) {
    if (PushReceiverHost* receiver = dashboard->push_receiver()) receiver->stop();
  }
  log->write("Zorvik ended");
  return finish(exit_code, *turns, quiet, instance);
}
