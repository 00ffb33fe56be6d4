#pragma once
#include <QMainWindow>

#include <atomic>
#include <memory>

#include "lib/core/CycleOutcome.h"
#include "lib/imports/Params.h"
#include "lib/core/TickTimer.h"
#include "ui_dashboard_ui.h"

class DashboardScreen : public QMainWindow, public Ui_DashboardScreen {
  Q_OBJECT

 public:
  explicit DashboardScreen(const Params& params, QWidget* parent = nullptr);

  Params params;
  jsontext::Json user_data;  // the painters' snapshot, read once at construction
  int timeout = 60;
  // Changed only by the tick, on the timer's thread; atomic so the GUI thread may read it.
  std::atomic<int> countdown = 60;
  std::unique_ptr<QMainWindow> login;  // set by logout

  void sendFirst();
  void start_timer();
  void update_countdown();
  void init_push();

  // From the thread a cycle ran on: lastCycleOutcome is emitted on the GUI thread, after the
  // texts the cycle gave the push page.
  void report_cycle(const CycleOutcome& cycle);
  // The next tick of the countdown pushes, instead of the one at its end.
  void push_soon();

 signals:
  // After every push cycle of this window, on the GUI thread.
  void lastCycleOutcome(const CycleOutcome& cycle);

 protected:
  // Closing the window, by logout or otherwise, ends its countdown: a closed dashboard never
  // pushes again. The window is still only hidden. (Where the desktop has a tray, the desktop's
  // own close requests become hiding before they get here: desktop/BackgroundMode.)
  void closeEvent(QCloseEvent* event) override;

 public slots:
  void onClickDevices();
  void onClickPush();
  void onClickSettings();
  void onClickLogout();
  void onClickUpdateIps();
  void onClickResetUpload();
  void onClickUpdateBaseUrl();
  void onClickStartWithComputer(bool on);
 private:
  void show_next_push(int seconds);
  void show_push_texts(const QString& loader, const QString& last_update);

  std::atomic<bool> push_soon_ = false;  // set on the GUI thread, taken by the tick

  // Declared last: destroyed first, so that no tick outlives the members it uses.
  std::unique_ptr<TickTimer> ticker_ = std::make_unique<TickTimer>();
};
