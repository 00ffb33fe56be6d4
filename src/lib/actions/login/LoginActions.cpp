#include "lib/actions/login/LoginActions.h"

#include <QLineEdit>
#include <QMainWindow>
#include <QWidget>

#include "lib/core/StartWithComputer.h"
#include "lib/helpers/Helpers.h"
#include "screens/LoginScreen/LoginScreen.h"
#include "lib/helpers/Remote.h"
#include "lib/validation/login/ValidateLogin.h"
#include "lib/imports/screens.h"

using jsontext::Json;

namespace {

std::string field_text(QObject* window, const char* name) {
  const auto* field = window->findChild<QLineEdit*>(QString::fromLatin1(name));
  return field ? field->text().toStdString() : std::string();
}

// The four texts exactly as typed, in the order the service expects them.
Json login_body(QObject* window) {
  Json body = Json::object();
  for (const char* name : {"email", "password", "service_domain", "ips"}) body[name] = field_text(window, name);
  return body;
}

// data.u and data.ins of a successful reply, both objects; false when either is missing.
bool signed_in_user(const Json& reply, Json& user, Json& ins) {
  if (!reply.contains("data") || !reply["data"].is_object()) return false;
  const Json& data = reply["data"];
  if (!data.contains("u") || !data["u"].is_object() || !data.contains("ins") || !data["ins"].is_object()) {
    return false;
  }
  user = data["u"];
  ins = data["ins"];
  return true;
}

}  // namespace

LoginActions::LoginActions(const Params& params) : params_(params) {}

void LoginActions::on_click_signin() {
  QObject* window = params_.ui();
  if (window == nullptr) return;

  const Json body = login_body(window);
  if (!ValidateLogin(params_.with("data", body)).loginValidation().success) return;

  const RemoteResult result = remote(params_, "login", body, window);
  if (!result.success || !result.data) return;

  Json user, ins;
  if (!signed_in_user(*result.data, user, ins)) return;
  const Json ips = body["ips"];
  update_user_data([&](Json& record) {
    record["user"] = user;
    record["ins"] = ins;
    record["config"]["ips"] = ips;
  });
  // On by default from the first sign-in; an entry that cannot be written does not stop it.
  if (const QString error = start_with_computer_after_sign_in(); !error.isEmpty()) {
    qWarning("zorvik: not started with the computer: %s", qPrintable(error));
  }

  if (auto* widget = qobject_cast<QWidget*>(window)) widget->close();
  const auto registry = params_.screen();
  if (!registry) return;
  QMainWindow* dashboard = registry->construct(QStringLiteral("DashboardScreen"), params_);
  if (auto* login = qobject_cast<LoginScreen*>(window)) {
    login->dashboard.reset(dashboard);
  } else {
    QObject::connect(window, &QObject::destroyed, dashboard, [dashboard] { delete dashboard; });
  }
  dashboard->show();
}
