#include "lib/actions/login/LoginActions.h"

#include <QLineEdit>
#include <QMainWindow>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <mutex>
#include <thread>

#include "lib/core/AddressListCheck.h"
#include "lib/core/ClientTurns.h"
#include "lib/core/GuiThread.h"
#include "lib/core/ServiceDataBounds.h"
#include "lib/core/StartWithComputer.h"
#include "lib/core/StoredRecord.h"
#include "lib/helpers/Helpers.h"
#include "lib/helpers/Remote.h"
#include "lib/imports/screens.h"
#include "lib/ui/Dialogs.h"
#include "lib/validation/login/ValidateLogin.h"
#include "screens/LoginScreen/LoginScreen.h"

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

std::string stored_base_url() {
  try {
    return StoredRecord(read_user_data()).base_url();
  } catch (const std::exception&) {
    return std::string();
  }
}

// What the operator reads when the service's own answer was not had.
void show_sign_in_failure(const std::string& cause) {
  const std::string server = stored_base_url();
  show_failure(QStringLiteral("Sign-in failed"),
               QStringLiteral("Could not sign in: %1%2.\nWhat you typed is kept; nothing was stored.")
                   .arg(QString::fromStdString(cause),
                        server.empty() ? QString()
                                       : QStringLiteral(" (server %1)").arg(QString::fromStdString(server))));
}

// The exchange's outcome, applied on the GUI thread: store and switch windows, or say why not.
void finish_sign_in(const Params& params, QObject* window, const Json& body, const RemoteResult& result) {
  if (!result.success || !result.data) {
    if (const LogFunction log = params.log()) {
      log("Sign-in failed: " + (result.cause.empty() ? result.title : result.cause));
    }
    if (!result.cause.empty()) show_sign_in_failure(result.cause);
    return;
  }
  const LogFunction log = params.log();
  Json user, ins;
  if (!signed_in_user(*result.data, user, ins)) {
    if (log) log("Sign-in failed: the service's reply holds no user and institution");
    show_sign_in_failure("the service's reply holds no user and institution");
    return;
  }
  // Every upload carries `ins`: an outsized one is refused here, before anything is stored.
  if (!within_service_data_bounds(user) || !within_service_data_bounds(ins)) {
    if (log) log(kSignInReplyTooLarge);
    show_failure(QStringLiteral("Sign-in failed"), QString::fromUtf8(kSignInReplyTooLarge));
    return;
  }
  const std::string ips = body["ips"].get<std::string>();
  try {
    write_stored_record([&](StoredRecordWriter& record, const StoredRecord&) {
      record.set_user(user);
      record.set_ins(ins);
      record.set_address_list(ips);
    });
  } catch (const std::exception& error) {
    show_failure(QStringLiteral("Not saved"), QStringLiteral("Signed in, but the sign-in could not be stored: %1")
                                                  .arg(QString::fromUtf8(error.what())));
    return;
  }
  if (log) log("Signed in; terminals " + ips);
  // On by default from the first sign-in; an entry that cannot be written does not stop it.
  if (const QString error = start_with_computer_after_sign_in(); !error.isEmpty()) {
    qWarning("zorvik: not started with the computer: %s", qPrintable(error));
  }

  if (auto* widget = qobject_cast<QWidget*>(window)) widget->close();
  const auto registry = params.screen();
  if (!registry) return;
  QMainWindow* dashboard = registry->construct(QStringLiteral("DashboardScreen"), params);
  if (auto* login = qobject_cast<LoginScreen*>(window)) {
    login->dashboard.reset(dashboard);
  } else {
    QObject::connect(window, &QObject::destroyed, dashboard, [dashboard] { delete dashboard; });
  }
  dashboard->show();
}

}  // namespace

LoginActions::LoginActions(const Params& params) : params_(params) {}

void LoginActions::on_click_signin(std::function<void()> done) {
  assert_gui_thread("LoginActions::on_click_signin");
  const auto finished = [done] {
    if (done) done();
  };
  QObject* window = params_.ui();
  if (window == nullptr) return finished();

  const Json body = login_body(window);
  if (!ValidateLogin(params_.with("data", body)).loginValidation().success) return finished();
  if (const std::string refusal = address_list_refusal(body["ips"].get<std::string>()); !refusal.empty()) {
    show_failure(QStringLiteral("Not signed in"), QString::fromStdString(refusal));
    return finished();
  }
  const std::vector<std::string> problems = address_list_problems(body["ips"].get<std::string>());
  if (!problems.empty() && !confirm_address_problems(problems, QStringLiteral("Sign in anyway"))) return finished();

  const QPointer<QObject> guarded(window);
  // The process's turns, so that it does not end under the exchange; turns of its own without them.
  const std::shared_ptr<ClientTurns> turns = params_.turns() ? params_.turns() : std::make_shared<ClientTurns>();
  // The exchange, on a worker thread of its own.
  std::thread([params = params_, turns, guarded, body, finished] {
    std::unique_lock in_flight(turns->sign_in());
    RemoteResult result;
    try {
      result = remote(params, "login", body, guarded.data());
    } catch (const std::exception& error) {
      result.title = "Exceptionoccured";
      result.cause = error.what();
    }
    in_flight.unlock();
    post_to_gui([params, guarded, body, result, finished] {
      if (guarded) finish_sign_in(params, guarded, body, result);
      finished();
    });
  }).detach();
}
