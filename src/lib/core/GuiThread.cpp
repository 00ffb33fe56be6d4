/*
 * Tells whether the caller is on the GUI thread and moves work there through the application
 * object's event queue. post_to_gui queues and returns, while run_on_gui also waits on a Handoff
 * that the queued work marks as done.
 */
#include "lib/core/GuiThread.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "lib/core/ContractCheck.h"

namespace {

bool application_gone() { return QCoreApplication::instance() == nullptr || QCoreApplication::closingDown(); }

struct Handoff {
  std::mutex mutex;
  std::condition_variable done_signal;
  bool done = false;
};

}  // namespace

bool on_gui_thread() {
  const auto* app = QCoreApplication::instance();
  return app && QThread::currentThread() == app->thread();
}

void assert_gui_thread(const char* entry) { check_contract(on_gui_thread(), entry, "called off the GUI thread"); }

void post_to_gui(std::function<void()> work) {
  auto* app = QCoreApplication::instance();
  if (!app) return;
  QMetaObject::invokeMethod(app, std::move(work), Qt::QueuedConnection);
}

bool run_on_gui(std::function<void()> work) {
  if (on_gui_thread()) {
    // Runs directly, because waiting here would block the very event loop that has to run the
    // queued work.
    work();
    return true;
  }
  auto* app = QCoreApplication::instance();
  if (!app || application_gone()) return false;
  // Shared ownership keeps the mutex and signal alive for the queued work if the caller stops
  // waiting first.
  auto handoff = std::make_shared<Handoff>();
  QMetaObject::invokeMethod(
      app,
      [handoff, work = std::move(work)] {
        work();
        std::lock_guard lock(handoff->mutex);
        handoff->done = true;
        handoff->done_signal.notify_all();
      },
      Qt::QueuedConnection);
  std::unique_lock lock(handoff->mutex);
  while (!handoff->done) {
    // Wakes every 100 ms, since a shutdown does not signal the handoff.
    if (handoff->done_signal.wait_for(lock, std::chrono::milliseconds(100), [&] { return handoff->done; })) break;
    if (application_gone()) return false;
  }
  return true;
}
