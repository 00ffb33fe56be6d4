#include "desktop/BackgroundMode.h"

#include <QApplication>
#include <QCloseEvent>
#include <QSystemTrayIcon>

BackgroundMode::BackgroundMode(CurrentWindow& windows, QObject* parent) : QObject(parent), windows_(windows) {
  connect(&tray_, &StatusTray::openRequested, &windows_, &CurrentWindow::present);
  connect(&tray_, &StatusTray::pushNowRequested, this, &BackgroundMode::push_now);
  connect(&tray_, &StatusTray::quitRequested, this, &BackgroundMode::quit);
  tray_watch_.setInterval(5000);
  connect(&tray_watch_, &QTimer::timeout, this, &BackgroundMode::show_icon_once_there_is_a_tray);
}

void BackgroundMode::follow(QMainWindow* window) {
  auto* dashboard = qobject_cast<DashboardScreen*>(window);
  if (!dashboard) return;
  dashboard_ = dashboard;
  dashboard->installEventFilter(this);
  connect(dashboard, &DashboardScreen::lastCycleOutcome, &tray_, &StatusTray::show_cycle);
  if (PushReceiverHost* receiver = dashboard->push_receiver()) {
    connect(receiver, &PushReceiverHost::terminalsChanged, &tray_,
            [this, receiver] { tray_.show_push_terminals(receiver->tray_text()); });
  }
  tray_.forget_cycles();
  if (const auto& kept = dashboard->kept_last_accepted()) tray_.set_last_accepted(*kept);
  show_icon_once_there_is_a_tray();
  // A hidden dashboard is no reason to end: its pushes go on. Boxes that a push opens and the
  // operator closes must not end the process either.
  QApplication::setQuitOnLastWindowClosed(false);
}

void BackgroundMode::show_icon_once_there_is_a_tray() {
  if (!dashboard_) return;
  if (QSystemTrayIcon::isSystemTrayAvailable()) {
    tray_watch_.stop();
    tray_.set_visible(true);
  } else if (!tray_watch_.isActive()) {
    tray_watch_.start();
  }
}

bool BackgroundMode::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::Close || watched != dashboard_) return QObject::eventFilter(watched, event);
  // The desktop's close button and the window manager send spontaneous events; logout and Quit
  // close the window from the program.
  if (event->spontaneous() && !quitting_ && QSystemTrayIcon::isSystemTrayAvailable()) {
    event->ignore();
    hide_to_tray();
    return true;
  }
  stop_following();
  return false;
}

void BackgroundMode::hide_to_tray() {
  dashboard_->hide();
  if (told_) return;
  told_ = true;
  tray_.tell(QStringLiteral("Zorvik is still running"),
             QStringLiteral("Pushes go on in the background. Open Zorvik or quit it from this icon."));
}

// The dashboard closes for good: its countdown stops, and with it the reason to stay without a window.
void BackgroundMode::stop_following() {
  dashboard_->removeEventFilter(this);
  disconnect(dashboard_, nullptr, &tray_, nullptr);
  dashboard_ = nullptr;
  tray_watch_.stop();
  tray_.set_visible(false);
  QApplication::setQuitOnLastWindowClosed(true);
}

void BackgroundMode::push_now() {
  if (dashboard_) dashboard_->push_soon();
}

void BackgroundMode::quit() {
  quitting_ = true;
  if (dashboard_) dashboard_->close();
  QCoreApplication::quit();
}
