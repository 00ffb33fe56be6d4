// payload: the sweep, then the attendance worker itself, printing the body it would upload.
#include <iostream>

#include "ProbeCommands.h"
#include "lib/helpers/Helpers.h"
#include "platform/json/JsonText.h"
#include "screens/DashboardScreen/PushData/Threds/PushDataThred.h"

int run_payload(const ProbeRequest& request) {
  if (request.options.count("--last-date") == 0) return kExitBadArguments;
  const auto option = [&](const char* name, const char* fallback) {
    const auto it = request.options.find(name);
    return it == request.options.end() ? std::string(fallback) : it->second;
  };
  const std::string reset = option("--reset", "no");
  if (reset != "yes" && reset != "no") return kExitBadArguments;
  jsontext::Json ins;
  if (!jsontext::try_parse(option("--ins", "{}"), ins)) {
    std::cerr << "zorvik-probe: --ins is not JSON\n";
    return kExitBadArguments;
  }

  // The snapshot a push cycle would hand over.
  jsontext::Json record = default_user_data(option("--last-date", ""));
  record["ins"] = ins;
  record["config"]["ips"] = request.ips;
  record["config"]["reset"] = reset;
  record["config"]["comm_key"] = request.comm_key;

  // Every listed terminal is read, as a push cycle reads it; the sweep's answer is a hint.
  const std::vector<std::string> pieces = split_ips(request.ips);
  std::vector<std::string> listed;
  for (const std::string& piece : pieces) {
    if (!piece.empty()) listed.push_back(piece);
  }
  PushData worker(listed, record, swept_terminals(request, pieces));
  if (worker.pinged.empty()) {
    std::cerr << "zorvik-probe: no terminal listed\n";
    return kExitFailed;
  }
  worker.start();
  worker.wait();
  if (!worker.data) {
    for (const UnreadTerminal& terminal : worker.unread)
      std::cerr << "zorvik-probe: " << terminal.address << ": " << terminal.reason << '\n';
    std::cerr << "zorvik-probe: the attendance worker ended without a payload (no terminal could be read, or the "
                 "watermark is not \"YYYY-MM-DD HH:MM:SS\")\n";
    return kExitFailed;
  }
  std::cout << jsontext::compact(worker.data->to_json()) << '\n';
  if (worker.terminals_read < static_cast<int>(worker.pinged.size())) {
    // The body stands, but it lacks the punches of the terminals that could not be read.
    for (const UnreadTerminal& terminal : worker.unread)
      std::cerr << "zorvik-probe: " << terminal.address << ": " << terminal.reason << '\n';
    std::cerr << "zorvik-probe: " << worker.pinged.size() - worker.terminals_read << " of " << worker.pinged.size()
              << " answering terminals could not be read\n";
    return kExitFailed;
  }
  return kExitRan;
}
