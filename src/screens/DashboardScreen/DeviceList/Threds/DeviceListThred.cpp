/*
 * Builds the device table off the GUI thread, and the constructor used decides how: without a
 * sweep function run() queries the given addresses as they are, with one it looks up hosts,
 * sweeps, then queries the listed pieces. Each query adds one row and one reason, which keeps the
 * two lists aligned by index. Both are built locally and moved into the public members at the end,
 * so a failed sweep leaves them empty and sets only sweep_error.
 */
#include "screens/DashboardScreen/DeviceList/Threds/DeviceListThred.h"

DeviceList::DeviceList(std::vector<std::string> pinged, ZkLib zkLib)
    : pinged(std::move(pinged)), zkLib(std::move(zkLib)) {}

DeviceList::DeviceList(std::vector<std::string> pieces, Sweep sweep, ZkLib zkLib, HostLookup look_up)
    : zkLib(std::move(zkLib)), pieces_(std::move(pieces)), sweep_(std::move(sweep)), look_up_(std::move(look_up)) {}

namespace {

// The serial of an open terminal; "" when the terminal refuses the question (firmware without the
// option). Failures of the connection itself propagate.
std::string serial_or_empty(zk::Connection& connection, std::string& note) {
  try {
    return connection.get_serialnumber();
  } catch (const zk::Error& error) {
    // Any other kind goes on to query's handler, which turns the whole row "Off".
    if (error.kind() != zk::Failure::not_offered) throw;
    note = error.what();
    return {};
  }
}

// Puts "; " between two notes only when both have text, so an "Active" row with nothing to tell
// keeps an empty reason.
std::string joined(const std::string& first, const std::string& second) {
  if (first.empty()) return second;
  if (second.empty()) return first;
  return first + "; " + second;
}

}  // namespace

// One terminal: a query that fails makes that terminal's row "Off" with the reason, and the
// other terminals are still listed. The connection is let go before the next address is tried.
void DeviceList::query(const ZkLib& terminals, const std::string& address, std::vector<DeviceRow>& rows,
                       std::vector<std::string>& reasons) const {
  const OpenResult opened = terminals.open_device(address);
  if (!opened.connection) {
    rows.push_back({address, "0", "N/A", "Off"});
    reasons.push_back(opened.reason.empty() ? "could not connect" : opened.reason);
    return;
  }
  const std::string echo_note = opened.echo_answered ? "" : kNoEchoReason;
  try {
    // Name and serial are both read before the row is added, so a failure in either leaves no
    // partial row and the handlers below add the "Off" one.
    std::string name = opened.connection->get_device_name();
    std::string serial_note;
    std::string serial = serial_or_empty(*opened.connection, serial_note);
    rows.push_back({address, std::move(serial), std::move(name), "Active"});
    reasons.push_back(joined(echo_note, serial_note));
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
    for (const std::string& address : pinged) query(zkLib, address, rows, why);
  } else {
    const std::vector<std::string> names = host_names_of(pieces_);
    // A list without host names, or a worker without a lookup function, goes on with an empty map.
    const HostAddresses hosts = look_up_ && !names.empty() ? look_up_(names) : HostAddresses{};
    try {
      pinged = sweep_listed(pieces_, hosts, sweep_);
    } catch (const std::exception& error) {
      sweep_error = error.what();
      return;
    }
    // The queries reuse the addresses found for the sweep, and the echo answers let open_device
    // report which pieces stayed silent.
    ZkLib hinted = zkLib.with_echo_answers(pinged).with_looked_up_hosts(hosts);
    if (on_wait) {
      hinted = hinted.with_wait_report([this](const std::string& piece, const std::string& activity) {
        on_wait("Waiting for " + piece + (activity.empty() ? std::string(": being read") : ": " + activity));
      });
    }
    for (const std::string& piece : pieces_) {
      if (!piece.empty()) query(hinted, piece, rows, why);
    }
  }
  reasons = std::move(why);
  data = std::move(rows);
}
