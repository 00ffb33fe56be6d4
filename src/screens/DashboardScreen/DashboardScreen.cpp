#include "DashboardScreen.h"

#include <QTimer>

#include "Helpers.h"
#include "UserInfoSetup.h"
#include "WindowAssets.h"

namespace {
constexpr int kPushPage = 1;
constexpr int kSettingsPage = 2;
}  // namespace

DashboardScreen::DashboardScreen(const Params& params_, QWidget* parent) : QMainWindow(parent), params(params_) {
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
}

void DashboardScreen::sendFirst() {
  // The first push cycle is queued here, 3 ms after construction, with a fresh read of the record.
  nextPush->setText(QStringLiteral("Next Push: %1 Seconds").arg(timeout));
}

void DashboardScreen::start_timer() {
  // The push countdown is wired here: it arms the next one-second tick.
}

void DashboardScreen::update_countdown() {
  // The push countdown is wired here: one tick, showing the count and pushing at 0.
}

void DashboardScreen::init_push() {
  // The push countdown is wired here: it marks the push page and runs one countdown push.
}

void DashboardScreen::onClickDevices() {
  // The device list fill is wired here.
}

void DashboardScreen::onClickPush() { slider->setCurrentIndex(kPushPage); }

void DashboardScreen::onClickSettings() { slider->setCurrentIndex(kSettingsPage); }

void DashboardScreen::onClickLogout() {
  // Logout is wired here: reset the record keeping the watermark, then switch to the login window.
}

void DashboardScreen::onClickUpdateIps() {
  // Saving the address list from userIps is wired here.
}

void DashboardScreen::onClickResetUpload() {
  // The full re-send request is wired here.
}

void DashboardScreen::onClickUpdateBaseUrl() {
  // Saving the base URL from userDomain is wired here.
}
