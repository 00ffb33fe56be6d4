#pragma once
// The attendance worker: reads the reachable terminals side by side, keeps each one's records
// that are new since its mark and builds the upload body. Started and waited for by the push cycle.
#include <QThread>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "lib/core/LogMark.h"
#include "lib/core/PushCycleResult.h"
#include "lib/zklib/ZkLib.h"
#include "platform/json/JsonText.h"
#include "screens/DashboardScreen/PushData/Threds/PunchSummary.h"

// Terminals read at the same time, each on a thread of its own.
inline constexpr std::size_t kMaxParallelReads = 8;

// A terminal left out of a cycle: its punches wait for the next one, its mark stays.

// Address -> where that terminal's log stands after this cycle's read.
using TerminalMarks = std::map<std::string, LogMark>;

// Records read so far of one terminal's log, and its total, as the read goes; called on the
// threads that read the terminals.
using ReadProgress = std::function<void(const std::string& address, std::size_t read, std::size_t total)>;

struct Collection {
  // The upload body; none when `pinged` is empty, when the snapshot lacks what the body needs
  // (or holds a watermark that does not have the stored pattern's form while no reset is asked
  // for), or when no terminal was read and one failed after its connection opened.
  std::optional<PushPayload> payload;
  int terminals_read = 0;                // answered every query the cycle needed
  int logs_read = 0;                     // of those, the ones whose log was transferred
  TerminalMarks marks;                   // of each terminal read
  std::vector<UnreadTerminal> unread;    // in list order
  std::vector<TerminalState> terminals;  // every terminal of `pinged`, in its order
};

// The whole run without the worker's thread: the terminals of `pinged` are read on up to
// `parallel` threads; their punches are combined in list order, so the body is the one a reading
// one after another gives. A terminal that fails is left out and the others' punches go. A
// terminal with a mark in `config.marks` gives the records after it; one without gives the records
// later than `config.last_date`; after a reset every terminal gives its whole log.
Collection collect_attendance(const std::vector<std::string>& pinged, const jsontext::Json& user_data,
                              const ZkLib& zkLib, std::size_t parallel = kMaxParallelReads,
                              const ReadProgress& on_progress = {});

class PushData : public QThread {
  Q_OBJECT

 public:
  // The communication key comes from the snapshot's `config.comm_key` unless a ZkLib is given.
  PushData(std::vector<std::string> pinged, jsontext::Json user_data);
  PushData(std::vector<std::string> pinged, jsontext::Json user_data, ZkLib zkLib);

  std::vector<std::string> pinged;
  jsontext::Json user_data;
  std::optional<PushPayload> data;       // set once, as the last step of a run that completes
  int terminals_read = 0;                // terminals that answered every query the cycle needed
  TerminalMarks marks;                   // where each terminal read stands now
  std::vector<UnreadTerminal> unread;    // the terminals left out, and why
  std::vector<TerminalState> terminals;  // what the run learnt of each terminal of `pinged`
  ZkLib zkLib;
  ReadProgress on_progress;  // may be empty; set before start()

 protected:
  // On the worker's thread; the terminals are read on threads it starts and waits for.
  void run() override;
};
