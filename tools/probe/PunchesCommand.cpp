// punches: every listed terminal's whole attendance log, as the client reads it (the sweep's echo
// is a hint); for each listed terminal that could not be read, the reason.
#include <iostream>

#include "ProbeCommands.h"
#include "lib/core/HostNames.h"
#include "lib/helpers/Helpers.h"
#include "lib/zklib/ZkLib.h"
#include "platform/json/JsonText.h"
#include "platform/zk/ZkReasons.h"
#include "screens/DashboardScreen/PushData/Threds/PunchSummary.h"

namespace {

void could_not_read(const std::string& ip, const std::string& reason) {
  std::cerr << "zorvik-probe: " << ip << ": " << reason << '\n';
}

}  // namespace

ZkLib swept_terminals(const ProbeRequest& request, const std::vector<std::string>& pieces) {
  const std::vector<std::string> names = host_names_of(pieces);
  const HostAddresses hosts = names.empty() ? HostAddresses{} : system_host_lookup()(names);
  const std::vector<std::string> answered = sweep_listed(pieces, hosts, [](const std::vector<std::string>& swept) {
    return ping_ip(swept);
  });
  return ZkLib(request.comm_key, request.sessions).with_echo_answers(answered).with_looked_up_hosts(hosts);
}

int run_punches(const ProbeRequest& request) {
  const std::vector<std::string> pieces = split_ips(request.ips);
  // The echo is a hint: every listed terminal is tried, the sweep's answer shapes the words.
  const ZkLib zkLib = swept_terminals(request, pieces);
  int status = kExitRan;
  for (const std::string& ip : pieces) {
    if (ip.empty()) continue;  // a stray "=" names no terminal
    const OpenResult opened = zkLib.open_device(ip);
    if (!opened.connection) {
      could_not_read(ip, opened.reason);
      status = kExitFailed;
      continue;
    }
    if (!opened.echo_answered) std::cerr << "zorvik-probe: " << ip << ": " << zk::reason::kNoEcho << ", read anyway\n";
    try {
      for (const zk::AttendanceRecord& punch : opened.connection->get_attendance()) {
        jsontext::Json line = jsontext::Json::object();
        line["ip"] = ip;
        line["user_id"] = punch.user_id;
        line["timestamp"] = format_timestamp(punch.timestamp);
        std::cout << jsontext::compact(line) << '\n';
      }
    } catch (const std::exception& error) {
      // Nothing of this terminal is printed: the log is printed whole or not at all.
      could_not_read(ip, error.what());
      status = kExitFailed;
    }
  }
  return status;
}
