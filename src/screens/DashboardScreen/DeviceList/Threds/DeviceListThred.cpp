#include "screens/DashboardScreen/DeviceList/Threds/DeviceListThred.h"

#include <algorithm>

DeviceList::DeviceList(std::vector<std::string> pinged, ZkLib zkLib)
    : pinged(std::move(pinged)), zkLib(std::move(zkLib)) {}

DeviceList::DeviceList(std::vector<std::string> pieces, Sweep sweep, ZkLib zkLib)
    : zkLib(std::move(zkLib)), pieces_(std::move(pieces)), sweep_(std::move(sweep)) {}

// One terminal: a query that fails makes that terminal's row "Off" with the reason, and the
// other terminals are still listed. The connection is let go before the next address is tried.
void DeviceList::query(const std::string& address, std::vector<DeviceRow>& rows,
                       std::vector<std::string>& reasons) const {
  const OpenResult opened = zkLib.open_device(address);
  if (!opened.connection) {
    rows.push_back({address, "0", "N/A", "Off"});
    reasons.push_back(opened.reason.empty() ? "could not connect" : opened.reason);
    return;
  }
  try {
    std::string name = opened.connection->get_device_name();
    std::string serial = opened.connection->get_serialnumber();
    rows.push_back({address, std::move(serial), std::move(name), "Active"});
    reasons.emplace_back();
  } catch (const std::exception& error) {
    rows.push_back({address, "0", "N/A", "Off"});
    reasons.push_back(error.what());
  } catch (...) {
    rows.push_back({address, "0", "N/A", "Off"});
    reasons.emplace_back("the terminal's reply could not be read");
  }
}

void DeviceList::run() {
  std::vector<DeviceRow> rows;
  std::vector<std::string> why;
  if (!sweep_) {
    for (const std::string& address : pinged) query(address, rows, why);
  } else {
    try {
      pinged = sweep_(pieces_);
    } catch (const std::exception& error) {
      sweep_error = error.what();
      return;
    }
    for (const std::string& piece : pieces_) {
      if (piece.empty()) continue;
      if (std::find(pinged.begin(), pinged.end(), piece) == pinged.end()) {
        rows.push_back({piece, "0", "N/A", "Off"});
        why.emplace_back(kNoEchoReason);
      } else {
        query(piece, rows, why);
      }
    }
  }
  reasons = std::move(why);
  data = std::move(rows);
}
