// devices: the sweep and the device list worker, as the devices page runs them.
#include <iostream>

#include "ProbeCommands.h"
#include "lib/helpers/Helpers.h"
#include "platform/json/JsonText.h"
#include "screens/DashboardScreen/DeviceList/Threds/DeviceListThred.h"

int run_devices(const ProbeRequest& request) {
  const std::vector<std::string> pinged = ping_ip(split_ips(request.ips));
  DeviceList worker(pinged, ZkLib(request.comm_key, request.sessions));
  worker.start();
  worker.wait();

  if (!pinged.empty() && worker.data.empty()) {
    std::cerr << "zorvik-probe: a terminal failed its name or serial number query; the devices "
                 "page shows NO DEVICE CONNECTED for this list\n";
    return kExitFailed;
  }
  for (const DeviceRow& row : worker.data) {
    jsontext::Json line = jsontext::Json::object();
    line["ip"] = row.at(0);
    line["serial"] = row.at(1);
    line["name"] = row.at(2);
    line["status"] = row.at(3);
    std::cout << jsontext::compact(line) << '\n';
  }
  return kExitRan;
}
