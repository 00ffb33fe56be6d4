#pragma once
// The push cycle as the dashboard runs it: on the caller's thread, with its texts handed to the
// push page on the GUI thread in the order issued.
#include "platform/json/JsonText.h"

class DashboardScreen;

// Runs renderSendPushData at once and returns when the cycle has ended.
void paintSendPushData(DashboardScreen* window, const jsontext::Json& user_data);

// One push cycle for `window` with the snapshot `user_data`. Never runs beside another cycle.
// A cycle ended early by an error (an unusable ICMP facility, an unreadable record) shows the
// error's message in pushLoader instead.
void renderSendPushData(DashboardScreen* window, const jsontext::Json& user_data);
