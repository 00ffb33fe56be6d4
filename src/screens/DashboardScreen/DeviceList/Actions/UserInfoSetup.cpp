/*
 * Copies members of the user's record into the dashboard form's widgets, one group of fields per
 * function, each independent of the others and of call order.
 */
#include "screens/DashboardScreen/DeviceList/Actions/UserInfoSetup.h"

#include "lib/core/Clock.h"
#include "lib/core/RecordText.h"
#include "lib/core/TimeText.h"
#include "lib/zklib/ZkLib.h"
#include "ui_dashboard_ui.h"

void paitUserData(Ui_DashboardScreen* window, const jsontext::Json& user_data) {
  window->welcome_text->setText(member_text(user_data, {"user", "name"}));
  window->ins->setText(member_text(user_data, {"ins", "service_name"}));
}

void paitIps(Ui_DashboardScreen* window, const jsontext::Json& user_data) {
  window->userIps->setPlainText(member_text(user_data, {"config", "ips"}));
  // commKey takes a number, so its value comes through comm_key_from and not as text.
  window->commKey->setValue(comm_key_from(user_data));
}

void paintDomain(Ui_DashboardScreen* window, const jsontext::Json& user_data) {
  window->userDomain->setText(member_text(user_data, {"config", "base_url"}));
}

void paintLastUpdate(Ui_DashboardScreen* window) { window->lastUpdate->setText(last_push_text(now_local())); }
