#pragma once
// Pushing on with the dashboard out of sight. While a dashboard runs, the client shows its icon
// in the system tray; closing the dashboard from the desktop (its close button, the window
// manager) then only hides it where the desktop has a tray, and its countdown goes on. The
// tray's Quit ends the process as closing the last window does without a tray. Closing by the
// program itself (logout) still ends the dashboard's countdown. GUI thread only.
#include <QMainWindow>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include "desktop/CurrentWindow.h"
#include "desktop/StatusTray.h"
#include "screens/DashboardScreen/DashboardScreen.h"

class BackgroundMode : public QObject {
  Q_OBJECT

 public:
  explicit BackgroundMode(CurrentWindow& windows, QObject* parent = nullptr);

  // Every main window the screen registry makes; dashboards are the ones followed.
  void follow(QMainWindow* window);

  StatusTray& tray() { return tray_; }
  // The tray's Quit: the dashboard closes for good (its countdown stops) and the event loop ends.
  void quit();
  DashboardScreen* dashboard() const { return dashboard_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void show_icon_once_there_is_a_tray();
  void hide_to_tray();
  void stop_following();
  void push_now();

  CurrentWindow& windows_;
  StatusTray tray_;
  QPointer<DashboardScreen> dashboard_;
  // A tray that comes up after the client (a session still starting) is looked for again.
  QTimer tray_watch_;
  bool told_ = false;  // the tray message about hiding was shown in this run
  bool quitting_ = false;
};
