#include "screens/LoginScreen/LoginScreen.h"

#include "lib/actions/login/LoginActions.h"
#include "lib/ui/WindowAssets.h"

LoginScreen::LoginScreen(const Params& params_, QWidget* parent) : QMainWindow(parent), params(params_) {
  setupUi(this);
  apply_window_icon(this);
  apply_logo(label);
  connect(signin_button, &QPushButton::clicked, this, &LoginScreen::on_click_signin);
}

void LoginScreen::on_click_signin() {
  LoginActions(params.with("ui", QPointer<QObject>(this))).on_click_signin();
}
