#include "screens/LoginScreen/LoginScreen.h"

#include <QPointer>

#include "lib/actions/login/LoginActions.h"
#include "lib/ui/WindowAssets.h"

LoginScreen::LoginScreen(const Params& params_, QWidget* parent) : QMainWindow(parent), params(params_) {
  setupUi(this);
  apply_window_icon(this);
  apply_logo(label);
  connect(signin_button, &QPushButton::clicked, this, &LoginScreen::on_click_signin);
  // Enter signs in from any field, and on the focused button.
  for (QLineEdit* field : {service_domain, email, password, ips}) {
    connect(field, &QLineEdit::returnPressed, this, &LoginScreen::on_click_signin);
  }
  signin_button->setAutoDefault(true);
}

void LoginScreen::on_click_signin() {
  if (signing_in_) return;
  show_busy(true);
  const QPointer<LoginScreen> self(this);
  LoginActions(params.with("ui", QPointer<QObject>(this))).on_click_signin([self] {
    if (!self) return;
    self->show_busy(false);
    emit self->signInFinished();
  });
}

void LoginScreen::show_busy(bool busy) {
  signing_in_ = busy;
  signin_button->setEnabled(!busy);
  signin_button->setText(busy ? QStringLiteral("Signing in...") : QStringLiteral("Signin"));
}
