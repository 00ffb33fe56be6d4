/*
 * Builds the table that maps each window's name to a constructor; every construct() call creates a
 * new window, which the registry does not own.
 */
#include "lib/imports/screens.h"

#include "screens/DashboardScreen/DashboardScreen.h"
#include "screens/LoginScreen/LoginScreen.h"

std::shared_ptr<const ScreenRegistry> get_screen() {
  return std::make_shared<const ScreenRegistry>(std::map<QString, ScreenRegistry::Constructor>{
      {QStringLiteral("LoginScreen"), [](const Params& p) -> QMainWindow* { return new LoginScreen(p); }},
      {QStringLiteral("DashboardScreen"), [](const Params& p) -> QMainWindow* { return new DashboardScreen(p); }},
  });
}
