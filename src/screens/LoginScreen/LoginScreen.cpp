#include "LoginScreen.h"

LoginScreen::LoginScreen(const Params& params_, QWidget* parent) : QMainWindow(parent), params(params_) {
  setupUi(this);
}

void LoginScreen::on_click_signin() {
  // The sign-in action lands with the service exchange.
}
