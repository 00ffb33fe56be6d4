#pragma once
// The device list worker: connects to each reachable terminal in turn and builds one row per
// address, on a thread of its own.
#include <QThread>

#include <string>
#include <vector>

#include "lib/zklib/ZkLib.h"

// [address, serial, machine name, status]: [address, serial, name, "Active"] when connected,
// [address, "0", "N/A", "Off"] when not.
using DeviceRow = std::vector<std::string>;

class DeviceList : public QThread {
  Q_OBJECT

 public:
  explicit DeviceList(std::vector<std::string> pinged, ZkLib zkLib = ZkLib());

  std::vector<std::string> pinged;  // reachable addresses, in sweep order, repeats included
  ZkLib zkLib;
  // Empty until the run has completed; then every row at once. Stays empty when any query on
  // a made connection fails. Read it only after the thread has ended.
  std::vector<DeviceRow> data;

 protected:
  void run() override;
};
