// devices: the sweep and the device list worker, as the devices page runs them: a line for every
// listed terminal.
#include <iostream>

#include "ProbeCommands.h"
#include "lib/core/HostNames.h"
#include "lib/helpers/Helpers.h"
#include "platform/icmp/IcmpEcho.h"
#include "platform/json/JsonText.h"
#include "screens/DashboardScreen/DeviceList/Threds/DeviceListThred.h"

int run_devices(const ProbeRequest& request) {
  DeviceList worker(
      split_ips(request.ips), [](const std::vector<std::string>& pieces) { return ping_ip(pieces); },
      ZkLib(request.comm_key, request.sessions), system_host_lookup());
  worker.start();
  worker.wait();
  if (worker.sweep_error) throw icmp::EchoUnavailable(*worker.sweep_error);

  for (std::size_t i = 0; i < worker.data.size(); ++i) {
    const DeviceRow& row = worker.data[i];
    jsontext::Json line = jsontext::Json::object();
    line["ip"] = row.at(0);
    line["serial"] = row.at(1);
    line["name"] = row.at(2);
    line["status"] = row.at(3);
    // Why it is "Off", or what to know of an "Active" one ("no reply to ping").
    if (i < worker.reasons.size() && !worker.reasons[i].empty()) line["reason"] = worker.reasons[i];
    std::cout << jsontext::compact(line) << '\n';
  }
  return kExitRan;
}
