#include "screens/DashboardScreen/DashboardScreen.h"

#include <QCloseEvent>
#include <QPointer>
#include <QTimer>

#include "lib/core/AddressListCheck.h"
#include "lib/core/ClientTurns.h"
#include "lib/core/Clock.h"
#include "lib/core/CycleReason.h"
#include "lib/core/GuiThread.h"
#include "lib/core/PushCycle.h"
#include "lib/core/ServerSetting.h"
#include "lib/core/StartWithComputer.h"
#include "lib/core/StoredRecord.h"
#include "lib/core/TimeText.h"
#include "lib/helpers/Helpers.h"
#include "lib/imports/screens.h"
#include "lib/ui/Dialogs.h"
#include "lib/ui/FocusRule.h"
#include "lib/ui/WindowAssets.h"
#include "screens/DashboardScreen/DeviceList/Actions/DeviceListAction.h"
#include "screens/DashboardScreen/DeviceList/Actions/UserInfoSetup.h"
#include "screens/DashboardScreen/PushData/Actions/PushDataActions.h"
#include "screens/DashboardScreen/PushTerminals/PushTerminalsTab.h"

namespace {
constexpr int kDevicesPage = 0;
constexpr int kPushPage = 1;
constexpr int kSettingsPage = 2;
constexpr int kHistoryPage = 3;

// The headline's colours: the tray icon's, a shade darker so that the text reads on white.
QString headline_sheet(CycleHealth health) {
  switch (health) {
    case CycleHealth::Healthy: return QStringLiteral("color: #1e8449; font-weight: bold;");
    case CycleHealth::Incomplete: return QStringLiteral("color: #9a7d0a; font-weight: bold;");
    case CycleHealth::Failing: return QStringLiteral("color: #c0392b; font-weight: bold;");
  }
  return {};
}

// Saves a change of the settings page after the operator confirmed it. Returns false, with a
// warning shown, when the record could not be changed.
bool store_settings_change(const std::function<void(StoredRecordWriter&, const StoredRecord&)>& change) {
  try {
    write_stored_record(change);
    return true;
  } catch (const std::exception& error) {
    show_failure(QStringLiteral("Not saved"), QString::fromUtf8(error.what()));
    return false;
  }
}
}  // namespace

DashboardScreen::DashboardScreen(const Params& params_, QWidget* parent) : QMainWindow(parent), params(params_) {
  // The device list and the pushes share the terminal sessions; one of its own without a given one.
  if (!params.terminals()) params = params.with("terminals", std::make_shared<TerminalSessions>());
  // The punch journal main opened, or one of its own when none was handed over.
  if (!params.has("journal")) {
    std::string notice;
    params = params.with("journal", open_punch_journal(notice));
    if (!notice.empty()) params = params.with("journal_notice", jsontext::Json(notice));
  }
  // The cycles and the pushed uploads take the turns main made; turns of its own without them.
  if (!params.turns()) params = params.with("turns", std::make_shared<ClientTurns>());
  setupUi(this);
  apply_window_icon(this);
  apply_logo(label_7);
  connect(pushButton_3, &QPushButton::clicked, this, &DashboardScreen::onClickDevices);
  connect(pushButton_2, &QPushButton::clicked, this, &DashboardScreen::onClickPush);
  connect(pushButton, &QPushButton::clicked, this, &DashboardScreen::onClickSettings);
  connect(pushButton_4, &QPushButton::clicked, this, &DashboardScreen::onClickLogout);
  connect(pushButton_5, &QPushButton::clicked, this, &DashboardScreen::onClickUpdateIps);
  connect(resetBtn, &QPushButton::clicked, this, &DashboardScreen::onClickResetUpload);
  connect(saveDomainBtn, &QPushButton::clicked, this, &DashboardScreen::onClickUpdateBaseUrl);
  // Every IPv4 address of the machine; tests give a loopback address of their own.
  const jsontext::Json* listen_host = params.json("push_listen_host");
  push_receiver_ = std::make_unique<PushReceiverHost>(params.journal(), params.turns(),
                                                      listen_host && listen_host->is_string()
                                                          ? listen_host->get<std::string>()
                                                          : std::string("0.0.0.0"),
                                                      params.log());
  push_receiver_->apply_stored_settings();
  tabWidget->addTab(new PushTerminalsTab(push_receiver_.get(), tabWidget), QStringLiteral("Push terminals"));
  connect(push_receiver_.get(), &PushReceiverHost::terminalsChanged, this, &DashboardScreen::paint_terminal_lines);
  startWithComputer->setChecked(starts_with_computer());
  connect(startWithComputer, &QCheckBox::clicked, this, &DashboardScreen::onClickStartWithComputer);
  history = new HistoryPage(params.journal(), params.event_log(), [this] {
    HistoryPage::PushPageTexts texts;
    texts.status = (pushLoader->text() + QLatin1Char('\n') + pushHealth->text() + QLatin1Char('\n') +
                    pushDetail->text() + QLatin1Char('\n') + lastAccepted->text())
                       .trimmed()
                       .toStdString();
    texts.terminal_lines = health_.lines();
    return texts;
  });
  slider->insertWidget(kHistoryPage, history);
  connect(historyButton, &QPushButton::clicked, this, &DashboardScreen::onClickHistory);
  // Once every page and tab is in place: their buttons too show where the keyboard is.
  make_focus_visible(this);

  showMaximized();

  // A record that cannot be read leaves the painters an empty snapshot: they show empty texts.
  try {
    user_data = read_user_data();
  } catch (const std::exception&) {
    user_data = jsontext::Json::object();
  }

  QTimer::singleShot(0, this, [this] { paitUserData(this, user_data); });
  QTimer::singleShot(0, this, [this] { paitIps(this, user_data); });
  QTimer::singleShot(0, this, [this] { paintDomain(this, user_data); });
  QTimer::singleShot(0, this, [this] { paintLastUpdate(this); });
  QTimer::singleShot(3, this, &DashboardScreen::onClickPush);

  timeout = 60;
  countdown = timeout;
  sendFirst();
  QTimer::singleShot(0, this, &DashboardScreen::start_timer);

  slider->setCurrentIndex(kPushPage);
  show_kept_state();
}

void DashboardScreen::show_kept_state() {
  try {
    const jsontext::Json record = read_user_data();
    const StoredRecord stored(record);
    if (const auto accepted = stored.last_accepted()) {
      const QDateTime when = QDateTime::fromString(QString::fromStdString(accepted->time), "yyyy-MM-dd HH:mm:ss");
      if (when.isValid()) kept_last_accepted_ = when;
      show_last_accepted(when.isValid() ? operator_time_text(when) : QString::fromStdString(accepted->time),
                         accepted->day_records);
    }
    for (const auto& [address, name] : stored.terminal_names()) health_.set_name(address, name);
  } catch (const std::exception&) {
    // Nothing kept can be shown; the first cycle fills the page.
  }
}

void DashboardScreen::show_last_accepted(const QString& when, long long day_records) {
  lastAccepted->setText(QStringLiteral("Last upload accepted: %1 (%2 day records)").arg(when).arg(day_records));
}

DashboardScreen::~DashboardScreen() {
  if (device_fill) device_fill->wait();
  if (first_push_) first_push_->wait();
}

void DashboardScreen::sendFirst() {
  try {
    const jsontext::Json record = read_user_data();
    // The first push runs on a thread of its own, started from the GUI thread's loop; every later
    // one on the countdown's (init_push). It shows the waiting texts the countdown pushes show.
    QTimer::singleShot(3, this, [this, record] {
      show_push_texts(QStringLiteral("Collecting data from the devices, please wait... I may take some while"),
                      QStringLiteral("Caculating..."));
      first_push_.reset(QThread::create([this, record] { paintSendPushData(this, record); }));
      first_push_->start();
    });
  } catch (const std::exception& error) {
    pushLoader->setText(QString::fromUtf8(error.what()));
  }
  nextPush->setText(QStringLiteral("Next Push: %1 Seconds").arg(timeout));
}

void DashboardScreen::start_timer() {
  ticker_->arm([this] { update_countdown(); });
}

// One tick, on the timer's own thread.
void DashboardScreen::update_countdown() {
  if (push_soon_.exchange(false)) countdown = 0;
  show_next_push(countdown);
  countdown -= 1;
  if (countdown < 0) {
    countdown = timeout;
    init_push();
  }
  start_timer();
}

// On the timer's thread, from update_countdown.
void DashboardScreen::init_push() {
  jsontext::Json record;
  try {
    record = read_user_data();
  } catch (const std::exception& error) {
    // Nothing to push with; the countdown goes on and tries again next time.
    show_push_texts(QString::fromUtf8(error.what()), QString());
    PushCycleResult stopped;
    stopped.outcome = PushOutcome::Stopped;
    stopped.status = error.what();
    stopped.finished = now_local();
    report_push(stopped);
    return;
  }
  show_push_texts(QStringLiteral("Collecting data from the devices, please wait... I may take some while"),
                  QStringLiteral("Caculating..."));
  paintSendPushData(this, record);
}

void DashboardScreen::show_next_push(int seconds) {
  const QPointer<QLabel> label = nextPush;
  post_to_gui([label, seconds] {
    if (label) label->setText(QStringLiteral("Next Push: %1 Seconds").arg(seconds));
  });
}

void DashboardScreen::show_push_texts(const QString& loader, const QString& last_update) {
  const QPointer<QLabel> loader_label = pushLoader;
  const QPointer<QLabel> last_label = lastUpdate;
  post_to_gui([loader_label, last_label, loader, last_update] {
    if (loader_label) {
      loader_label->setText(loader);
      loader_label->setStyleSheet(QString());  // a cycle under way has no outcome yet
    }
    if (last_label && !last_update.isEmpty()) last_label->setText(last_update);
  });
}

void DashboardScreen::report_push(const PushCycleResult& result) {
  keep_last_accepted(result);
  const QPointer<DashboardScreen> window = this;
  post_to_gui([window, result] {
    if (!window) return;
    window->last_push_ = result;
    window->show_health(result);
    if (window->slider->currentIndex() == kHistoryPage) window->history->reload();
    emit window->pushFinished(result);
    emit window->lastCycleOutcome(cycle_outcome_of(result));
  });
}

// The name is kept in the record as well, so that the next start shows it before any device list.
void DashboardScreen::remember_terminal_name(const std::string& address, const std::string& name) {
  health_.set_name(address, name);
  try {
    write_stored_record([&](StoredRecordWriter& record, const StoredRecord& stored) {
      const auto names = stored.terminal_names();
      if (const auto found = names.find(address); found == names.end() || found->second != name) {
        record.set_terminal_name(address, name);
      }
    });
  } catch (const std::exception& error) {
    if (const LogFunction log = params.log()) log(std::string("Terminal name not kept: ") + error.what());
  }
}

void DashboardScreen::show_outcome_colour(const PushCycleResult& result) {
  const CycleHealth health = health_of(cycle_outcome_of(result));
  pushLoader->setStyleSheet(headline_sheet(health));
  pushHealth->setStyleSheet(headline_sheet(health));
  pushHealth->setText(QString::fromStdString(cycle_reason(result)));
}

void DashboardScreen::show_health(const PushCycleResult& result) {
  show_outcome_colour(result);
  if (result.outcome == PushOutcome::Uploaded && result.accepted_at) {
    show_last_accepted(operator_time_text(*result.accepted_at), static_cast<long long>(result.day_records));
  }
  if (result.outcome == PushOutcome::Stopped) return;  // nothing was learnt of the terminals
  health_.update(result);
  paint_terminal_lines();
}

void DashboardScreen::keep_last_accepted(const PushCycleResult& result) const {
  if (result.outcome != PushOutcome::Uploaded || !result.accepted_at) return;
  try {
    write_stored_record([&](StoredRecordWriter& record, const StoredRecord&) {
      record.set_last_accepted(
          {watermark_text(*result.accepted_at).toStdString(), static_cast<long long>(result.day_records)});
    });
  } catch (const std::exception& error) {
    if (const LogFunction log = params.log()) log(std::string("Last accepted upload not kept: ") + error.what());
  }
}

void DashboardScreen::paint_terminal_lines() {
  QStringList lines;
  for (const std::string& line : health_.lines()) lines << QString::fromStdString(line);
  if (push_receiver_)
    for (const std::string& line : push_receiver_->push_page_lines()) lines << QString::fromStdString(line);
  terminalHealth->setText(lines.join(QLatin1Char('\n')));
}

void DashboardScreen::report_cycle(const CycleOutcome& cycle) {
  const QPointer<DashboardScreen> window = this;
  post_to_gui([window, cycle] {
    if (window) emit window->lastCycleOutcome(cycle);
  });
}

void DashboardScreen::push_soon() { push_soon_ = true; }

void DashboardScreen::closeEvent(QCloseEvent* event) {
  ticker_->stop();
  QMainWindow::closeEvent(event);
}

void DashboardScreen::onClickDevices() {
  if (device_fill_running()) {  // a second press while the list is being filled does nothing more
    slider->setCurrentIndex(kDevicesPage);
    return;
  }
  jsontext::Json record;
  bool readable = true;
  try {
    record = read_user_data();
  } catch (const std::exception& error) {
    readable = false;
    deviceLoader->setText(QString::fromUtf8(error.what()));
  }
  slider->setCurrentIndex(kDevicesPage);
  if (readable) deviceLoader->setText(QStringLiteral("Loading device list..."));
  deviceTable->hide();
  if (readable) QTimer::singleShot(3, this, [this, record] { paintDeviceList(this, record); });
}

void DashboardScreen::onClickPush() { slider->setCurrentIndex(kPushPage); }

void DashboardScreen::onClickSettings() { slider->setCurrentIndex(kSettingsPage); }

void DashboardScreen::onClickHistory() {
  slider->setCurrentIndex(kHistoryPage);
  history->reload();
}

void DashboardScreen::onClickLogout() {
  if (!confirm_logout()) return;
  try {
    reset_user_data_keeping_watermark();
  } catch (const std::exception& error) {
    show_failure(QStringLiteral("Logout failed"), QString::fromUtf8(error.what()));
    return;
  }
  if (const LogFunction log = params.log()) log("Logged out; uploads stop until someone signs in again");
  // The next sign-in's dashboard listens on the same port.
  if (push_receiver_) push_receiver_->stop();
  close();
  login.reset(params.screen()->construct(QStringLiteral("LoginScreen"), params));
  login->show();
}

// The address list and the terminals' communication key are saved together, after the
// confirmation and, when pieces of the list can find no terminal, after the operator chose to
// save them anyway: what is stored is exactly what was confirmed.
void DashboardScreen::onClickUpdateIps() {
  if (!confirm_change()) return;
  const QString text = userIps->toPlainText();
  if (text.isEmpty()) return;
  if (const std::string refusal = address_list_refusal(text.toStdString()); !refusal.empty()) {
    show_failure(QStringLiteral("Not saved"), QString::fromStdString(refusal));
    return;
  }
  const std::vector<std::string> problems = address_list_problems(text.toStdString());
  if (!problems.empty() && !confirm_address_problems(problems, QStringLiteral("Save anyway"))) return;
  const int key = commKey->value();
  if (!store_settings_change([&](StoredRecordWriter& record, const StoredRecord& stored) {
        record.set_address_list(text.toStdString());
        if (key != 0 || stored.find({"config", "comm_key"})) record.set_comm_key(key);
      }))
    return;
  if (const LogFunction log = params.log()) {
    log("Setting changed: terminal addresses " + text.toStdString() + (key != 0 ? ", communication key set" : ""));
  }
  show_notice(QStringLiteral("Ip Updated"), QStringLiteral("Your ip is reset sucessfully"));
}

void DashboardScreen::onClickResetUpload() {
  if (!confirm_change()) return;
  if (!store_settings_change([](StoredRecordWriter& record, const StoredRecord&) { record.set_reset(true); })) return;
  if (const LogFunction log = params.log()) log("Setting changed: full re-send asked for (reset)");
  show_notice(QStringLiteral("Data restore point set to 1990-01-01"),
              QStringLiteral("Next time you click or re open the system all data will be pushed to server"));
}

// The text is checked before anything is asked: a refused one says why and nothing is stored.
void DashboardScreen::onClickUpdateBaseUrl() {
  const QString text = userDomain->text();
  if (const ServerUrlCheck check = check_server_url(text.toStdString()); !check.accepted) {
    show_failure(QStringLiteral("Not saved"), QString::fromStdString(check.why));
    return;
  }
  if (!confirm_change()) return;
  const ServerUrlCheck saved = store_server_url(text.toStdString(), params.log());
  if (!saved.accepted) {
    show_failure(QStringLiteral("Not saved"), QString::fromStdString(saved.why));
    return;
  }
  userDomain->setText(QString::fromStdString(saved.url));
  show_notice(QStringLiteral("Updated"), QStringLiteral("Server domain updated"));
}

void DashboardScreen::onClickStartWithComputer(bool on) {
  try {
    choose_start_with_computer(on);
    if (const LogFunction log = params.log())
      log(std::string("Setting changed: start with the computer ") + (on ? "on" : "off"));
  } catch (const std::exception& error) {
    startWithComputer->setChecked(starts_with_computer());
    show_failure(QStringLiteral("Not saved"), QString::fromUtf8(error.what()));
  }
}
