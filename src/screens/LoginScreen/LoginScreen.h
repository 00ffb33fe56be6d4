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
  // The server line is open for a new address (Change was pressed, or the stored one is the
  // installation's default).
  bool editing_server() const { return !server_url->isReadOnly(); }

 signals:
  // An attempt started by on_click_signin is over, whatever its outcome.
  void signInFinished();

 public slots:
  // Signin, or Enter in any field: starts an attempt unless one is running. An address typed on
  // the server line and not saved yet is saved first; a refused one stops the attempt.
  void on_click_signin();
  // Change opens the server line; Save (or Enter on it) checks and stores what was typed.
  void onClickChangeServer();

 private:
  void show_busy(bool busy);
  void show_server(const QString& url, bool editing);
  // Saves the server line when it is open; false, with the reason shown, when it was refused.
  bool save_server();

  bool signing_in_ = false;
};
