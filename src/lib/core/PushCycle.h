#pragma once
// One push cycle: sweep, collect, upload, report, and move the watermark only when the cycle's
// punches reached the service.
#include <QDateTime>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "lib/core/PushCycleResult.h"
#include "lib/core/RemoteResult.h"
#include "lib/zklib/ZkLib.h"
#include "platform/json/JsonText.h"

// The push page as the cycle sees it; implementations hand the texts to the GUI thread.
class PushView {
 public:
  virtual ~PushView() = default;
  virtual void show_status(const std::string& text) = 0;   // pushLoader
  virtual void show_last_push(const QDateTime& when) = 0;  // lastUpdate
  // What the cycle is doing, or after a failure its cause and that nothing is lost: the line
  // under the status.
  virtual void show_detail(const std::string& /*text*/) {}
};

struct PushServices {
  // The reachability sweep of the address pieces; errors of the echo facility propagate.
  std::function<std::vector<std::string>(const std::vector<std::string>&)> sweep;
  // The terminal connection class for a snapshot (its communication key).
  std::function<ZkLib(const jsontext::Json& user_data)> terminals;
  // Sends the upload body to the service's push route; `success`, `title` and
  // `reached_service` of the answer are read.
  std::function<RemoteResult(const jsontext::Json& body)> upload;
  std::function<QDateTime()> now;

  // The real sweep, terminals and clock; `upload` still has to be set. The terminals share
  // `sessions` (a fresh set when null) with whatever else the owner hands it to.
  static PushServices with_defaults(std::shared_ptr<TerminalSessions> sessions = nullptr);
};

inline constexpr char kNoDeviceConnected[] = "NO DEVICE CONNECTED";
inline constexpr char kWorkerFailed[] = "Unreacheable Thread, Try Again";
inline constexpr char kUpToDate[] = "NO NEW DATA TO PUSH. YOU ARE UP TO DATE";
inline constexpr char kDataUploaded[] = "DATA UPLOADED";

// Runs one cycle on the calling thread. Writes the status once and the last-push time (the end
// of the cycle) once at the end; the detail line as the cycle goes. "DATA UPLOADED" and "NO NEW
// DATA TO PUSH. YOU ARE UP TO DATE" stand alone only when every listed terminal was read;
// otherwise the status names the terminals not read and why. The terminals' marks move when the
// service took the upload ("success" or "noUpdate") or nothing was new; an "error" or "view"
// reply, like a lost upload, keeps them, so the same punches go again. `config.last_date` (to the
// cycle's start less one second) moves, and a reset the snapshot carried is cleared, only when
// besides every terminal of the address list was read. An error of the sweep propagates before
// anything is shown or stored.
PushCycleResult run_push_cycle(PushView& view, const jsontext::Json& user_data, const PushServices& services);

// Held by a running cycle, so that two cycles never run at once.
std::timed_mutex& push_cycle_mutex();
