#pragma once
// The push cycle as the dashboard runs it: on the caller's thread, with its texts handed to the
// push page on the GUI thread in the order issued.
#include "lib/core/PushCycleResult.h"
#include "platform/json/JsonText.h"

class DashboardScreen;

// Runs renderSendPushData at once and returns when the cycle has ended.
PushCycleResult paintSendPushData(DashboardScreen* window, const jsontext::Json& user_data);

// One push cycle for `window` with the snapshot `user_data`, on the calling thread, which is one
// of two:
//   - the GUI thread, for the dashboard's first push (DashboardScreen::sendFirst, queued by its
//     construction); while it waits for a cycle running elsewhere its event loop goes on;
//   - the countdown's timer thread, for every push after that (DashboardScreen::init_push).
// Never runs beside another cycle or a pushed upload: it takes the push cycle's turn of the
// window's `turns` (ClientTurns). A cycle ended early by an error (an unusable ICMP facility, an
// unreadable record) shows the error's message in pushLoader instead and ends as Stopped. The
// result is returned and handed to the window (DashboardScreen::report_push).
PushCycleResult renderSendPushData(DashboardScreen* window, const jsontext::Json& user_data);
