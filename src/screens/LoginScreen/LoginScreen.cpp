#include "LoginScreen.h"

#include "LoginActions.h"

LoginScreen::LoginScreen(const Params& params_, QWidget* parent) : QMainWindow(parent), params(params_) {
  setupUi(this);
}

void LoginScreen::on_click_signin() {
  LoginActions(params.with("ui", QPointer<QObject>(this))).on_click_signin();
}
