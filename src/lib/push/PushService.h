#pragma once
// The receiver as the client runs it: the listener, the protocol logic, the journal the pushed
// punches go into, and the thread that uploads them. Which thread runs what:
//   - the listener's own thread accepts connections; its worker threads answer the requests
//     (PushReceiver::answer: parse, journal, answer), and call `changed`;
//   - the PushedUploads thread runs `upload` at most once per 10 s after punches were stored;
//   - the owner's thread (the GUI's) calls apply, accept, refuse and terminals.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "lib/push/PushReceiver.h"
#include "lib/push/PushRoster.h"
#include "lib/push/PushSettings.h"
#include "lib/push/PushedUploads.h"
#include "platform/pushserver/PushHttpServer.h"

namespace journal {
class PunchJournal;
}

namespace push {

struct PushServiceParts {
  std::shared_ptr<journal::PunchJournal> journal;
  // Uploads what the journal holds undelivered; takes the push cycle's turn itself and gives up
  // waiting for it when `stopping` says so.
  PushedUploads::Upload upload;
  std::function<void(const std::string&)> log;
  std::function<void()> changed;  // from any thread
  std::function<QDateTime()> now;
  std::string host = "0.0.0.0";  // every IPv4 address of the machine
  pushserver::ListenerLimits limits;
};

class PushService {
 public:
  explicit PushService(PushServiceParts parts);
  ~PushService();  // stops the listener, then the uploads

  // Loads the terminals' standings and cursors and starts, moves or stops the listener as the
  // settings say. Returns "" or why the listener could not start, in words.
  std::string apply(const PushSettings& settings);
  // The operator's choice, stored at once. Throws StoredRecordError when it could not be stored.
  void accept(const std::string& serial);
  void refuse(const std::string& serial);

  std::vector<PushTerminal> terminals() const { return roster_.snapshot(); }
  bool listening() const { return server_.running(); }
  std::uint16_t port() const { return server_.port(); }

 private:
  void choose(const std::string& serial, TerminalStanding standing);

  PushServiceParts parts_;
  PushRoster roster_;
  PushedUploads uploads_;
  PushReceiver receiver_;
  pushserver::PushHttpServer server_;
  std::mutex apply_mutex_;
  std::uint16_t applied_port_ = 0;
};

// Stores pushed punches of `serial` into `journal` (terminal "push", source "push", the line as
// raw); returns how many were new. Throws journal::JournalError when the write failed.
std::size_t store_pushed_punches(journal::PunchJournal& journal, const std::string& serial,
                                 const std::vector<PushedPunch>& punches);

}  // namespace push
