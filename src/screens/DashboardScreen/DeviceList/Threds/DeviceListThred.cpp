#include "screens/DashboardScreen/DeviceList/Threds/DeviceListThred.h"

DeviceList::DeviceList(std::vector<std::string> pinged, ZkLib zkLib)
    : pinged(std::move(pinged)), zkLib(std::move(zkLib)) {}

void DeviceList::run() {
  std::vector<DeviceRow> rows;
  try {
    for (const std::string& address : pinged) {
      // The connection is let go at the end of each pass, before the next address is tried.
      const ConnectResult connected = zkLib.connect_device(address);
      if (zk::Connection* connection = connected.connection()) {
        std::string name = connection->get_device_name();
        std::string serial = connection->get_serialnumber();
        rows.push_back({address, std::move(serial), std::move(name), "Active"});
      } else {
        rows.push_back({address, "0", "N/A", "Off"});
      }
    }
  } catch (...) {
    // A failed query ends the run without a result; the page then shows no device.
    return;
  }
  data = std::move(rows);
}
