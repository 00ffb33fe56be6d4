#pragma once
// The attendance worker: reads every reachable terminal's whole log, keeps the punches after the
// watermark and builds the upload body. Started and waited for by the push cycle.
#include <QThread>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/json/JsonText.h"
#include "screens/DashboardScreen/PushData/Threds/PunchSummary.h"
#include "lib/zklib/ZkLib.h"

// Connects to each address in turn and appends every punch of each terminal that connects.
// `terminals_read` counts the terminals that connected and gave their log. Errors of the
// terminal client while reading propagate.
std::vector<PunchRecord> collect_punches(const std::vector<std::string>& pinged, const ZkLib& zkLib,
                                         int* terminals_read = nullptr);

// Address -> the latest punch time read from that terminal, in the terminal's own clock.
using TerminalMarks = std::map<std::string, std::string>;

// The whole run without the thread: nullopt when `pinged` is empty or anything fails. A terminal
// with a mark in the snapshot's `config.marks` gives the punches after its mark; the others the
// punches after `config.last_date`. `newest` receives the latest punch time of each terminal read.
std::optional<PushPayload> build_push_payload(const std::vector<std::string>& pinged, const jsontext::Json& user_data,
                                              const ZkLib& zkLib, int* terminals_read = nullptr,
                                              TerminalMarks* newest = nullptr);

// The valid per-terminal marks of a stored record (`config.marks`).
TerminalMarks terminal_marks(const jsontext::Json& user_data);

class PushData : public QThread {
  Q_OBJECT

 public:
  // The communication key comes from the snapshot's `config.comm_key` unless a ZkLib is given.
  PushData(std::vector<std::string> pinged, jsontext::Json user_data);
  PushData(std::vector<std::string> pinged, jsontext::Json user_data, ZkLib zkLib);

  std::vector<std::string> pinged;
  jsontext::Json user_data;
  std::optional<PushPayload> data;  // set once, as the last step of a run that completes
  int terminals_read = 0;           // terminals that connected and gave their log
  TerminalMarks newest_punches;     // the latest punch time of each terminal read
  ZkLib zkLib;

 protected:
  void run() override;
};
