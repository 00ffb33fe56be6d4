#pragma once
// One push cycle, in named steps: sweep, read every terminal that answered into the punch journal
// (each terminal's mark moves once its punches are journaled), upload what the journal holds
// undelivered when every read has ended or at the upload time, whichever is first, report, and
// keep the history. Nothing read is lost between a read and the service's acceptance: it waits
// in the journal.
#include <QDateTime>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "lib/core/HostNames.h"
#include "lib/core/JournalUpload.h"
#include "lib/core/PushCycleReads.h"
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
  // The lookup of the list's host names, once at the start of each cycle; the sweep and the
  // terminals are given what it found. Empty: names go to the sweep and the terminals as listed.
  HostLookup look_up;
  // The terminal connection class for a snapshot (its communication key).
  std::function<ZkLib(const jsontext::Json& user_data)> terminals;
  // Sends the upload body to the service's push route; `success`, `title` and
  // `reached_service` of the answer are read.
  std::function<RemoteResult(const jsontext::Json& body)> upload;
  std::function<QDateTime()> now;
  // Where every punch read is written before anything else happens to it; a cycle without one
  // reads nothing and stops with the reason.
  std::shared_ptr<journal::PunchJournal> journal;
  // The reads of this and earlier cycles; a fresh set when null (then a read an earlier cycle left
  // running is not known to this one).
  std::shared_ptr<TerminalReads> reads;
  // The upload goes this long after the cycle started at the latest, reads still running or not.
  std::chrono::milliseconds upload_after = std::chrono::seconds(45);
  // One line per cycle's outcome, failure and batch (never a body or a secret); empty: no log.
  std::function<void(const std::string&)> log;

  // The real lookup, sweep, terminals and clock; `upload` still has to be set. The terminals share
  // `sessions` (a fresh set when null) with whatever else the owner hands it to.
  static PushServices with_defaults(std::shared_ptr<TerminalSessions> sessions = nullptr);
};

inline constexpr char kNoDeviceConnected[] = "NO DEVICE CONNECTED";
inline constexpr char kWorkerFailed[] = "Unreacheable Thread, Try Again";
inline constexpr char kUpToDate[] = "NO NEW DATA TO PUSH. YOU ARE UP TO DATE";
inline constexpr char kDataUploaded[] = "DATA UPLOADED";

// How a cycle ends, from what its reads and its upload came to.
struct CycleVerdict {
  PushOutcome outcome = PushOutcome::NoDevice;
  std::string status;  // pushLoader
  std::string detail;  // the line under it; "" when there is nothing to add
  bool taken = false;  // the service holds every punch the journal held undelivered
};
struct CycleReads {
  int terminals_read = 0;
  bool any_answered = false;          // a terminal answered the sweep
  bool any_listed = false;            // the address list names a terminal
  bool failed_while_reading = false;  // a terminal connected, and its read broke off
};
CycleVerdict judge_cycle(const CycleReads& reads, const JournalUploadResult& upload, const std::string& server);

// Runs one cycle on the calling thread (reads on threads of their own). Writes the status once and
// the last-push time (the end of the cycle) once at the end; the detail line as the cycle goes.
// "DATA UPLOADED" and "NO NEW DATA TO PUSH. YOU ARE UP TO DATE" stand alone only when every listed
// terminal was read; otherwise the status names the terminals not read and why. A terminal read
// for the first time (no mark), or after a reset, is read whole. Its mark moves once its punches
// are in the journal. The upload goes in batches; a batch is taken only on a 2xx "success" or
// "noUpdate" reply, and a batch not taken holds itself and the ones after it in the journal.
// `config.last_date` (to the cycle's start less one second) moves, and a reset the snapshot
// carried is cleared, only when the service took everything and every listed terminal was read.
// Each cycle is written to the journal's history, and delivered punches older than
// `config.keep_days` are pruned. An error of the sweep propagates before anything is shown or
// stored.
PushCycleResult run_push_cycle(PushView& view, const jsontext::Json& user_data, const PushServices& services);

// Opens the punch journal of the settings location (journal::PunchJournal::default_path). A
// journal set aside as damaged, or one that cannot be had at all (then null), leaves a sentence
// for the operator in `notice`.
std::shared_ptr<journal::PunchJournal> open_punch_journal(std::string& notice);
