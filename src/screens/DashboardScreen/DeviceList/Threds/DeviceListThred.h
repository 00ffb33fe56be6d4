#pragma once
// The device list worker: connects to each reachable terminal in turn and builds one row per
// address, on a thread of its own.
#include <QThread>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "lib/core/HostNames.h"
#include "lib/zklib/ZkLib.h"

// [address, serial, machine name, status]: [address, serial, name, "Active"] when connected (the
// serial "" when the terminal has none), [address, "0", "N/A", "Off"] when not.
using DeviceRow = std::vector<std::string>;

// The reason given for an address of the list that did not answer the sweep's echo.
inline constexpr char kNoEchoReason[] = "no reply to ping";

class DeviceList : public QThread {
  Q_OBJECT

 public:
  // Queries the `pinged` addresses, in order, repeats included.
  explicit DeviceList(std::vector<std::string> pinged, ZkLib zkLib = ZkLib());
  // Sweeps the address list's pieces with `sweep` on the worker's thread first, then queries
  // every non-empty piece in list order, a row each: the echo is a hint, not a gate. A piece
  // whose host gave no echo and that cannot be reached either is "Off" with the reason "no reply
  // to ping, and port 4370 closed"; one read anyway is "Active" with "no reply to ping" beside it.
  // Host names are looked up once with `look_up` first, for the sweep and the queries (empty: as
  // listed).
  using Sweep = std::function<std::vector<std::string>(const std::vector<std::string>& pieces)>;
  DeviceList(std::vector<std::string> pieces, Sweep sweep, ZkLib zkLib, HostLookup look_up = {});

  std::vector<std::string> pinged;  // reachable addresses, in sweep order, repeats included
  ZkLib zkLib;
  // Empty until the run has completed; then every row at once. Read it only after the thread
  // has ended.
  std::vector<DeviceRow> data;
  // Beside each row of `data`: why it is "Off" (the terminal client's words); for an "Active"
  // row "" or what the operator should know all the same ("no reply to ping").
  std::vector<std::string> reasons;
  // Told on the worker's thread, about once a second, while a terminal is held by a read of this
  // client: "Waiting for 127.0.0.2: preparing the log". May be empty.
  std::function<void(const std::string& text)> on_wait;
  // Set when the sweep itself could not run (no way to send an echo on this machine).
  std::optional<std::string> sweep_error;

 protected:
  void run() override;

 private:
  void query(const ZkLib& terminals, const std::string& address, std::vector<DeviceRow>& rows,
             std::vector<std::string>& reasons) const;

  std::vector<std::string> pieces_;
  Sweep sweep_;
  HostLookup look_up_;
};
