#pragma once
// The pushing terminals as rows of the Devices page: address, serial, name, status, with the
// reason in words beside each.
#include <string>
#include <vector>

#include "screens/DashboardScreen/DeviceList/Threds/DeviceListThred.h"

class PushReceiverHost;

// Appends one row per terminal `host` knows (none when `host` is null).
void append_push_terminal_rows(const PushReceiverHost* host, std::vector<DeviceRow>& rows,
                               std::vector<std::string>& reasons);
