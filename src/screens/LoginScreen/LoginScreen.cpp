/*
 * Runs the sign-in window, where the server line must be settled before an attempt starts. The
 * line is either open for typing or read-only, and show_server sets its text, button and tooltip
 * together. Signing in first saves an open line through save_server, then marks the window busy
 * and starts LoginActions, whose callback clears that mark and emits signInFinished.
 */
#include "screens/LoginScreen/LoginScreen.h"

#include <QPointer>

#include "lib/actions/login/LoginActions.h"
#include "lib/core/ServerSetting.h"
#include "lib/helpers/Helpers.h"
#include "lib/ui/Dialogs.h"
#include "lib/ui/FocusRule.h"
#include "lib/ui/WindowAssets.h"

LoginScreen::LoginScreen(const Params& params_, QWidget* parent) : QMainWindow(parent), params(params_) {
  setupUi(this);
  apply_window_icon(this);
  apply_logo(label);
  make_focus_visible(this);
  connect(signin_button, &QPushButton::clicked, this, &LoginScreen::on_click_signin);
  // Enter signs in from any field, and on the focused button.
  for (QLineEdit* field : {service_domain, email, password, ips}) {
    connect(field, &QLineEdit::returnPressed, this, &LoginScreen::on_click_signin);
  }
  signin_button->setAutoDefault(true);
  connect(changeServerBtn, &QPushButton::clicked, this, &LoginScreen::onClickChangeServer);
  connect(server_url, &QLineEdit::returnPressed, this, &LoginScreen::onClickChangeServer);

  // A new installation still holds the build's default server: the line starts open, so the
  // operator sees it may need changing before the first sign-in.
  const LoginSettings stored = stored_login_settings();
  // A stored server equal to the build's default opens the line with the button reading Save;
  // another one is shown read-only with Change.
  show_server(QString::fromStdString(stored.server_url), stored.server_url == default_base_url());
  // The terminals listed before a logout are the next sign-in's list.
  if (ips->text().isEmpty()) ips->setText(QString::fromStdString(stored.address_list));
}

void LoginScreen::show_server(const QString& url, bool editing) {
  server_url->setText(url);
  // The read-only flag is itself the editing state: editing_server() reads it back, so it must
  // change together with the button's text.
  server_url->setReadOnly(!editing);
  changeServerBtn->setText(editing ? QStringLiteral("Save") : QStringLiteral("Change"));
  server_url->setToolTip(editing ? QStringLiteral("The server this client signs in to and uploads to. Type your "
                                                  "institution's server (https://...) and press Save.")
                                 : QStringLiteral("The server this client signs in to and uploads to."));
}

void LoginScreen::onClickChangeServer() {
  if (!editing_server()) {
    show_server(server_url->text(), true);
    server_url->setFocus();
    server_url->selectAll();
    return;
  }
  save_server();
}

bool LoginScreen::save_server() {
  // A closed line has nothing to save and counts as success, which lets a sign-in go on.
  if (!editing_server()) return true;
  const ServerUrlCheck saved = store_server_url(server_url->text().toStdString(), params.log());
  if (!saved.accepted) {
    show_failure(QStringLiteral("Server not changed"), QString::fromStdString(saved.why));
    server_url->setFocus();
    return false;
  }
  // Shows the address as the check returned it, which need not be the text as typed.
  show_server(QString::fromStdString(saved.url), false);
  return true;
}

void LoginScreen::on_click_signin() {
  // The disabled button does not stop Enter in a field from arriving here, so the flag keeps a
  // second attempt from starting.
  if (signing_in_) return;
  if (!save_server()) return;
  show_busy(true);
  // The window may be gone when the attempt ends; the pointer is then null and the callback does
  // nothing.
  const QPointer<LoginScreen> self(this);
  LoginActions(params.with("ui", QPointer<QObject>(this))).on_click_signin([self] {
    if (!self) return;
    // Busy is cleared before the signal, so a receiver sees signing_in() false and can start
    // another attempt.
    self->show_busy(false);
    emit self->signInFinished();
  });
}

void LoginScreen::show_busy(bool busy) {
  signing_in_ = busy;
  signin_button->setEnabled(!busy);
  changeServerBtn->setEnabled(!busy);
  signin_button->setText(busy ? QStringLiteral("Signing in...") : QStringLiteral("Signin"));
}
