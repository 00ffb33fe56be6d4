#pragma once
#include <QMainWindow>
#include <QThread>

#include <atomic>
#include <memory>
#include <optional>

#include "lib/core/CycleOutcome.h"
#include "lib/core/PushCycleReads.h"
#include "lib/core/PushCycleResult.h"
#include "lib/core/TerminalHealth.h"
#include "lib/core/TickTimer.h"
#include "lib/imports/Params.h"
#include "screens/DashboardScreen/DeviceList/Threds/DeviceListThred.h"
#include "screens/DashboardScreen/History/HistoryPage.h"
#include "screens/DashboardScreen/PushTerminals/PushReceiverHost.h"
#include "ui_dashboard_ui.h"

class DashboardScreen : public QMainWindow, public Ui_DashboardScreen {
  Q_OBJECT

 public:
  explicit DashboardScreen(const Params& params, QWidget* parent = nullptr);
  // Waits for a device list fill that is still running.
  ~DashboardScreen() override;

  Params params;
  jsontext::Json user_data;  // the painters' snapshot, read once at construction
  int timeout = 60;
  // Changed only by the tick, on the timer's thread; atomic so the GUI thread may read it.
  std::atomic<int> countdown = 60;
  std::unique_ptr<QMainWindow> login;       // set by logout
  std::unique_ptr<DeviceList> device_fill;  // the latest device list fill, running or done
  HistoryPage* history = nullptr;           // the fourth page, owned by the slider
  // The terminal reads of this window's push cycles, those that outlive their cycle included.
  std::shared_ptr<TerminalReads> push_reads = std::make_shared<TerminalReads>();
  bool device_fill_running() const { return device_fill && !device_fill->isFinished(); }

  void sendFirst();
  void start_timer();
  void update_countdown();
  void init_push();

  // How the last push cycle ended; empty until one has. GUI thread only.
  const std::optional<PushCycleResult>& last_push() const { return last_push_; }
  // From either thread a cycle runs on: keeps `result` as the last one and emits pushFinished,
  // both later on the GUI thread, after the texts the cycle gave the push page. An accepted
  // upload goes into the stored record at once, on the calling thread: a cycle that ends while
  // the client is ending still leaves its time for the next start.
  void report_push(const PushCycleResult& result);
  // The name the device list found for a terminal, for its line on the push page. GUI thread.
  void remember_terminal_name(const std::string& address, const std::string& name);

  // From any thread: lastCycleOutcome is emitted on the GUI thread (report_push does this for
  // every cycle; the tray's tests give outcomes of their own).
  void report_cycle(const CycleOutcome& cycle);
  // The last upload the service accepted as the stored record kept it from earlier runs, if any.
  const std::optional<QDateTime>& kept_last_accepted() const { return kept_last_accepted_; }
  // The next tick of the countdown pushes, instead of the one at its end.
  void push_soon();
  // The receiver of terminals that push, and its settings tab's terminals. GUI thread.
  PushReceiverHost* push_receiver() const { return push_receiver_.get(); }

 signals:
  // Emitted on the GUI thread after every push cycle.
  void pushFinished(const PushCycleResult& result);
  // The same moment, in the form the tray reads.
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
  void onClickHistory();
  void onClickLogout();
  void onClickUpdateIps();
  void onClickResetUpload();
  void onClickUpdateBaseUrl();
  void onClickStartWithComputer(bool on);

 private:
  void show_next_push(int seconds);
  // On the GUI thread after each cycle: the last accepted upload and the terminals' lines.
  void show_health(const PushCycleResult& result);
  // config.last_accepted after an accepted upload. Any thread (the stored record's helper locks).
  void keep_last_accepted(const PushCycleResult& result) const;
  void show_push_texts(const QString& loader, const QString& last_update);
  // The headline in the colour of the cycle's health, with the reason beside it.
  void show_outcome_colour(const PushCycleResult& result);
  // What was kept of earlier runs: the last accepted upload and the terminals' names.
  void show_kept_state();
  void show_last_accepted(const QString& when, long long day_records);
  // The push page's terminal lines: the pulled terminals', then the pushing ones'.
  void paint_terminal_lines();

  std::optional<QDateTime> kept_last_accepted_;
  std::optional<PushCycleResult> last_push_;
  TerminalHealth health_;
  // The first push, on a thread of its own so that the window answers while it runs.
  std::unique_ptr<QThread> first_push_;
  std::atomic<bool> push_soon_ = false;  // set on the GUI thread, taken by the tick
  std::unique_ptr<PushReceiverHost> push_receiver_;

  // Declared last: destroyed first, so that no tick outlives the members it uses.
  std::unique_ptr<TickTimer> ticker_ = std::make_unique<TickTimer>();
};
