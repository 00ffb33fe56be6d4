#pragma once
#include <QMainWindow>

#include <memory>

#include "Params.h"
#include "ui_dashboard_ui.h"

class DashboardScreen : public QMainWindow, public Ui_DashboardScreen {
  Q_OBJECT

 public:
  explicit DashboardScreen(const Params& params, QWidget* parent = nullptr);

  Params params;
  jsontext::Json user_data;  // the painters' snapshot, read once at construction
  int timeout = 60;
  int countdown = 60;
  std::unique_ptr<QMainWindow> login;  // set by logout

  void sendFirst();
  void start_timer();
  void update_countdown();
  void init_push();

 public slots:
  void onClickDevices();
  void onClickPush();
  void onClickSettings();
  void onClickLogout();
  void onClickUpdateIps();
  void onClickResetUpload();
  void onClickUpdateBaseUrl();
};
