#pragma once
// The main window the operator works with now: the one the screen registry made last (the login
// window, or the dashboard after a sign-in). GUI thread only.
#include <QMainWindow>
#include <QObject>
#include <QPointer>

class CurrentWindow : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

  void follow(QMainWindow* window) { window_ = window; }
  QMainWindow* window() const { return window_; }

 public slots:
  // Shows the window again (also from the tray or minimized), raised and active.
  void present();

 private:
  QPointer<QMainWindow> window_;
};
