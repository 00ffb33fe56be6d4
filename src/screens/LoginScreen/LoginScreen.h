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

 public slots:
  void on_click_signin();
};
