#pragma once
#include <QMainWindow>

#include <memory>

#include "lib/imports/Params.h"
#include "ui_login_ui.h"

class LoginScreen : public QMainWindow, public Ui_LoginScreen {
  Q_OBJECT

 public:
  explicit LoginScreen(const Params& params, QWidget* parent = nullptr);

  Params params;
  std::unique_ptr<QMainWindow> dashboard;  // set by a successful sign-in

  // True from a press of Signin until that attempt is over.
  bool signing_in() const { return signing_in_; }

 signals:
  // An attempt started by on_click_signin is over, whatever its outcome.
  void signInFinished();

 public slots:
  // Signin, or Enter in any field: starts an attempt unless one is running.
  void on_click_signin();

 private:
  void show_busy(bool busy);

  bool signing_in_ = false;
};
