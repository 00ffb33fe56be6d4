#pragma once
// Opens a session with one terminal the way the client does (TCP then UDP, one more try of a
// refused or reset connect, one session per terminal at a time) and reports the outcome; never
// raises for a failed connect. The echo is a hint, not a gate: a terminal that does not answer it
// is still tried, and the answer only shapes the words.
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "lib/core/HostNames.h"
#include "lib/zklib/TerminalSessions.h"
#include "platform/json/JsonText.h"
#include "platform/zk/ZkClient.h"

struct ConnectResult {
  bool status = false;
  // The open connection when `status` is true, the empty text "" otherwise.
  std::variant<std::shared_ptr<zk::Connection>, std::string> con_data = std::string();

  zk::Connection* connection() const {
    const auto* open = std::get_if<std::shared_ptr<zk::Connection>>(&con_data);
    return open ? open->get() : nullptr;
  }
};

// An open session, or the reason there is none.
struct OpenResult {
  std::shared_ptr<zk::Connection> connection;  // null on failure; holds the address's session lock while alive
  zk::Failure failure = zk::Failure::other;
  std::string reason;  // "" on success
  // The terminal's host answered the echo (or none was asked for). A terminal read without it
  // is shown with "no reply to ping" beside it.
  bool echo_answered = true;
};

// How ZkLib reaches terminals; tests replace parts.
struct TerminalAccess {
  zk::Connector connector = zk::network_connector();  // opens over the transport the options name
  // The echo of a terminal's host before connecting, when no sweep answered for it: false when
  // it gave no reply. Empty: not asked.
  std::function<bool(const std::string& host)> echo;
  std::shared_ptr<TerminalSessions> sessions;  // null: a fresh one of this ZkLib's own
  std::uint16_t port = 4370;                   // of a piece that names none
  int timeout_ms = 5000;                       // silence limit on every reply
  int read_limit_ms = 600000;                  // a whole log read, at most
  int prepare_limit_ms = 60000;                // the terminal's preparation of its log, at most
  std::chrono::milliseconds retry_wait{300};   // before the second try of a refused or reset connect

  // The machine's ICMP echo, 0.5 s; an address passes when the machine cannot send echoes at all.
  static std::function<bool(const std::string&)> system_echo();
};

class ZkLib {
 public:
  // The real terminals: echo check, TCP then UDP on port 4370, 5 s silence limit, a private set
  // of sessions.
  explicit ZkLib(int comm_key = 0);
  // The real terminals, with the sessions the whole process shares.
  ZkLib(int comm_key, std::shared_ptr<TerminalSessions> sessions);
  // Terminals behind `connector` (no echo check), a private set of sessions.
  ZkLib(int comm_key, zk::Connector connector);
  ZkLib(int comm_key, TerminalAccess access);

  // Status false and con_data "" on any failure; the reason is dropped (open_device keeps it).
  ConnectResult connect_device(const std::string& ip) const;
  // `ip` is a piece of the address list (ADDR, ADDR:PORT, a host name with optional :PORT).
  // TCP then UDP, one retry of a refused/reset connect; keeps the reason. When both ways fail and
  // the host gave no echo, the reason says so: "no reply to ping, and port 4370 closed". A port is
  // called closed only when it refused: "TCP port 4370 closed, UDP: no answer to CONNECT ..." when
  // UDP was silent, "no reply to ping, and no answer on port 4370" when TCP was.
  OpenResult open_device(const std::string& ip, std::function<void(std::size_t, std::size_t)> on_progress = {}) const;

  // The same terminals, with the sweep's answer as the echo hint: a piece is taken as echoed
  // exactly when it is in `answered`, and no echo of its own is sent.
  ZkLib with_echo_answers(const std::vector<std::string>& answered) const;
  // The same terminals, with the cycle's lookup of host names: a piece naming one of `hosts` is
  // connected to the address found, and one whose name was not found is not tried, with the
  // reason. Names not among `hosts` are looked up when connecting.
  ZkLib with_looked_up_hosts(HostAddresses hosts) const;
  // The same terminals, telling `waiting` about once a second while a piece waits for another
  // visit of this client (a push cycle's read) what that visit is doing ("preparing the log").
  using WaitReport = std::function<void(const std::string& piece, const std::string& activity)>;
  ZkLib with_wait_report(WaitReport waiting) const;

  const std::shared_ptr<TerminalSessions>& sessions() const { return access_.sessions; }

 private:
  std::unique_ptr<zk::Connection> attempt(zk::Options options, zk::TransportKind transport) const;

  bool echo_answered(const std::string& piece, const std::string& host) const;

  int comm_key_;
  TerminalAccess access_;
  std::shared_ptr<const std::set<std::string>> sweep_answered_;  // null: ask access_.echo
  WaitReport wait_report_;                                       // empty: waits are not told
  std::shared_ptr<const HostAddresses> hosts_;                   // null: names looked up when connecting
};

// The communication key of a stored record: `config.comm_key` when it is an integer, else 0.
// Read by the stored record's reader (StoredRecord::comm_key, lib/core/StoredRecord.cpp).
int comm_key_from(const jsontext::Json& record);
