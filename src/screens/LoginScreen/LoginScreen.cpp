#include "LoginScreen.h"

#include "WindowAssets.h"

LoginScreen::LoginScreen(const Params& params_, QWidget* parent) : QMainWindow(parent), params(params_) {
  setupUi(this);
  apply_window_icon(this);
  apply_logo(label);
  connect(signin_button, &QPushButton::clicked, this, &LoginScreen::on_click_signin);
}

void LoginScreen::on_click_signin() {
  // The sign-in action is wired here: it runs with params plus `ui` = this window.
}
