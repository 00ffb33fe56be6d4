// Renders the login window and the dashboard as an operator first sees them, from a sample
// record in a private settings directory. The event loop never runs, so the dashboard's queued
// push and countdown never start: the painters are called here directly instead.
#include <QApplication>
#include <QDir>
#include <QSettings>
#include <QTemporaryDir>

#include <iostream>

#include "cli/ToolCommandLine.h"
#include "lib/helpers/Helpers.h"
#include "lib/imports/screens.h"
#include "screens/DashboardScreen/DashboardScreen.h"
#include "screens/DashboardScreen/DeviceList/Actions/UserInfoSetup.h"
#include "screens/LoginScreen/LoginScreen.h"

namespace {

Json sample_record() {
  Json record = default_user_data("2024-05-01 10:00:00");
  record["user"] = jsontext::parse(R"({"id": 7, "name": "Amina K\u00e4hler"})");
  record["ins"] = jsontext::parse(R"({"id": 3, "service_name": "North Valley School"})");
  record["config"]["ips"] = "127.0.0.2=127.0.0.3";
  return record;
}

bool save(QWidget& window, const QDir& out, const QString& name) {
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  const QString path = out.filePath(name);
  if (window.grab().save(path)) return true;
  std::cerr << "zorvik-screenshots: cannot write " << path.toStdString() << "\n";
  return false;
}

}  // namespace

int main(int argc, char* argv[]) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ToolCommandLine command_line(
      QStringLiteral("Renders the login window and the dashboard (push page and settings page) from a sample record\n"
                     "into OUTDIR/login.png, OUTDIR/dashboard.png and OUTDIR/dashboard-settings.png."));
  command_line.positional(QStringLiteral("OUTDIR"), QStringLiteral("folder for the pictures, made when missing"));
  if (const auto status = command_line.read(app.arguments())) return *status;
  const QDir out(command_line.parser().positionalArguments().constFirst());
  if (!QDir().mkpath(out.path())) {
    std::cerr << "zorvik-screenshots: cannot create " << out.path().toStdString() << "\n";
    return 1;
  }

  QTemporaryDir settings_dir;
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings_dir.path());
  QSettings(QSettings::NativeFormat, QSettings::UserScope, kOrganisation, kApplication)
      .setValue(kUserDataKey, QString::fromStdString(jsontext::compact(sample_record())));

  const Params params = Params().with("screen", get_screen());
  LoginScreen login(params);
  login.show();
  const bool login_saved = save(login, out, "login.png");
  login.hide();

  DashboardScreen dashboard(params);
  paitUserData(&dashboard, dashboard.user_data);
  paitIps(&dashboard, dashboard.user_data);
  paintDomain(&dashboard, dashboard.user_data);
  paintLastUpdate(&dashboard);
  bool dashboard_saved = save(dashboard, out, "dashboard.png");
  dashboard.onClickSettings();
  dashboard_saved = save(dashboard, out, "dashboard-settings.png") && dashboard_saved;
  return login_saved && dashboard_saved ? 0 : 1;
}
