#pragma once
// The devices page fill: sweep, query each reachable terminal, show the table or why not.
#include "platform/json/JsonText.h"

class DashboardScreen;

// Queues renderPaintDeviceList on the GUI event loop with no delay, and returns.
void paintDeviceList(DashboardScreen* window, const jsontext::Json& record);

// Fills the devices page from the record's address list; GUI thread only, blocks it until done.
void renderPaintDeviceList(DashboardScreen* window, const jsontext::Json& record);
