#pragma once
// The dashboard painters: each fills one part of the form from the snapshot once, queued by the
// window's construction. A member that is missing or not a text shows as an empty text.
#include "platform/json/JsonText.h"

class Ui_DashboardScreen;

// welcome_text <- user.name; ins <- ins.service_name
void paitUserData(Ui_DashboardScreen* window, const jsontext::Json& user_data);
// userIps <- config.ips, as its whole plain text
void paitIps(Ui_DashboardScreen* window, const jsontext::Json& user_data);
// userDomain <- config.base_url
void paintDomain(Ui_DashboardScreen* window, const jsontext::Json& user_data);
// lastUpdate <- "Last Push: " and the time now on the 12-hour clock
void paintLastUpdate(Ui_DashboardScreen* window);
