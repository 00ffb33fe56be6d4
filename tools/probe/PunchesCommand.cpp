// punches: the sweep, then every answering terminal's whole attendance log.
#include <iostream>

#include "lib/helpers/Helpers.h"
#include "platform/json/JsonText.h"
#include "ListArguments.h"
#include "ProbeCommands.h"
#include "screens/DashboardScreen/PushData/Threds/PunchSummary.h"
#include "lib/zklib/ZkLib.h"

int run_punches(const Arguments& arguments) {
  const auto parsed = parse_list_arguments(arguments);
  if (!parsed) return kExitBadArguments;

  const ZkLib zkLib(parsed->comm_key);
  int status = kExitRan;
  for (const std::string& ip : ping_ip(split_ips(parsed->ips))) {
    const ConnectResult connected = zkLib.connect_device(ip);
    zk::Connection* connection = connected.connection();
    if (connection == nullptr) {
      std::cerr << "zorvik-probe: " << ip << ": no connection, skipped\n";
      continue;
    }
    try {
      for (const zk::AttendanceRecord& punch : connection->get_attendance()) {
        jsontext::Json line = jsontext::Json::object();
        line["ip"] = ip;
        line["user_id"] = punch.user_id;
        line["timestamp"] = format_timestamp(punch.timestamp);
        std::cout << jsontext::compact(line) << '\n';
      }
    } catch (const std::exception& error) {
      // The punches printed so far stand; the exit status tells that the list is incomplete.
      std::cerr << "zorvik-probe: " << ip << ": reading the attendance log failed: " << error.what() << '\n';
      status = kExitFailed;
    }
  }
  return status;
}
