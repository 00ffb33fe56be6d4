#include "lib/zklib/ZkLib.h"

#include <thread>

#include "lib/core/TerminalAddress.h"
#include "platform/icmp/IcmpEcho.h"
#include "platform/zk/ZkReasons.h"

namespace {

constexpr double kEchoTimeoutSeconds = 0.5;
constexpr char kOwnVisitHolds[] = "busy: another visit of this client still holds the terminal";

zk::TransportKind other_than(zk::TransportKind transport) {
  return transport == zk::TransportKind::tcp ? zk::TransportKind::udp : zk::TransportKind::tcp;
}

// Failures after which the terminal may still answer the other way: nothing listens, or
// nothing answers.
bool other_way_may_work(zk::Failure failure) {
  return failure == zk::Failure::refused || failure == zk::Failure::timed_out;
}

// Failures worth one more try after a short wait: nothing listens yet, or the terminal dropped
// the connection before answering.
bool worth_retrying(zk::Failure failure) { return failure == zk::Failure::refused || failure == zk::Failure::busy; }

OpenResult failed(zk::Failure failure, std::string reason) { return OpenResult{nullptr, failure, std::move(reason)}; }

// Neither way answered: each was refused (nothing listens) or silent. The words say of each port
// only what was seen there: "closed" of a refused one, and the silent way's own reason, or "no
// answer" when the host gave no echo either.
zk::Error neither_way_answered(const zk::Error& first, zk::TransportKind first_way, const zk::Error& second,
                               std::uint16_t port, bool echoed) {
  const zk::Error& tcp = first_way == zk::TransportKind::tcp ? first : second;
  const zk::Error& udp = first_way == zk::TransportKind::tcp ? second : first;
  const bool tcp_refused = tcp.kind() == zk::Failure::refused;
  const bool udp_refused = udp.kind() == zk::Failure::refused;
  zk::Error told = first;  // both refused or both silent: the way tried first, as it said
  if (tcp_refused && !udp_refused) {
    // The silent way is the one a terminal may be behind (one that answers UDP only).
    told = zk::Error("TCP " + zk::reason::port_closed(port) + ", UDP: " + udp.what(), udp.kind());
  } else if (udp_refused && !tcp_refused) {
    told = tcp;  // the client's own way is silent: that says it all
  }
  if (echoed) return told;
  std::string what = "no answer on port " + std::to_string(port);
  if (tcp_refused) what = udp_refused ? zk::reason::port_closed(port) : std::string(told.what());
  return zk::Error(std::string(zk::reason::kNoEcho) + ", and " + what, zk::Failure::no_echo);
}

// A session together with its turn at the address: the session is let go (exit sent) before the
// turn ends.
class HeldConnection : public zk::Connection {
 public:
  HeldConnection(std::unique_ptr<TerminalSessions::Turn> turn, std::unique_ptr<zk::Connection> session)
      : turn_(std::move(turn)), session_(std::move(session)) {}

  std::string get_device_name() override { return session_->get_device_name(); }
  std::string get_serialnumber() override { return session_->get_serialnumber(); }
  std::vector<zk::AttendanceRecord> get_attendance() override { return session_->get_attendance(); }
  zk::LogTail get_attendance_from(std::size_t first,
                                  const std::function<bool(const zk::AttendanceRecord&)>& first_is) override {
    return session_->get_attendance_from(first, first_is);
  }
  std::size_t get_attendance_count() override { return session_->get_attendance_count(); }
  zk::Timestamp get_time() override { return session_->get_time(); }

 private:
  std::unique_ptr<TerminalSessions::Turn> turn_;  // declared first: ends last
  std::unique_ptr<zk::Connection> session_;
};

}  // namespace

std::function<bool(const std::string&)> TerminalAccess::system_echo() {
  return [](const std::string& host) {
    try {
      return icmp::system_echo().echo(host, kEchoTimeoutSeconds).has_value();
    } catch (const icmp::EchoUnavailable&) {
      return true;  // no way to ping on this machine: let the connection attempt decide
    }
  };
}

ZkLib::ZkLib(int comm_key) : ZkLib(comm_key, std::shared_ptr<TerminalSessions>()) {}

ZkLib::ZkLib(int comm_key, std::shared_ptr<TerminalSessions> sessions)
    : ZkLib(comm_key, [&] {
        TerminalAccess access;
        access.echo = TerminalAccess::system_echo();
        access.sessions = std::move(sessions);
        return access;
      }()) {}

ZkLib::ZkLib(int comm_key, zk::Connector connector)
    : ZkLib(comm_key, [&] {
        TerminalAccess access;
        access.connector = std::move(connector);
        return access;
      }()) {}

ZkLib::ZkLib(int comm_key, TerminalAccess access) : comm_key_(comm_key), access_(std::move(access)) {
  if (!access_.sessions) access_.sessions = std::make_shared<TerminalSessions>();
  if (!access_.connector) access_.connector = zk::network_connector();
}

std::unique_ptr<zk::Connection> ZkLib::attempt(zk::Options options, zk::TransportKind transport) const {
  options.transport = transport;
  try {
    return access_.connector(options);
  } catch (const zk::Error& error) {
    if (!worth_retrying(error.kind())) throw;
  }
  std::this_thread::sleep_for(access_.retry_wait);
  return access_.connector(options);
}

ZkLib ZkLib::with_echo_answers(const std::vector<std::string>& answered) const {
  ZkLib hinted = *this;
  hinted.sweep_answered_ = std::make_shared<const std::set<std::string>>(answered.begin(), answered.end());
  return hinted;
}

ZkLib ZkLib::with_looked_up_hosts(HostAddresses hosts) const {
  ZkLib hinted = *this;
  hinted.hosts_ = std::make_shared<const HostAddresses>(std::move(hosts));
  return hinted;
}

ZkLib ZkLib::with_wait_report(WaitReport waiting) const {
  ZkLib told = *this;
  told.wait_report_ = std::move(waiting);
  return told;
}

bool ZkLib::echo_answered(const std::string& piece, const std::string& host) const {
  if (sweep_answered_) return sweep_answered_->count(piece) > 0;
  return !access_.echo || access_.echo(host);
}

OpenResult ZkLib::open_device(const std::string& ip, std::function<void(std::size_t, std::size_t)> on_progress) const {
  std::string why;
  std::optional<TerminalAddress> address = parse_terminal_address(ip, &why);
  if (!address) return failed(zk::Failure::other, "not an address: " + why);
  if (hosts_ && !address->is_numeric()) {
    // Looked up once for the cycle: the sweep echoed the same address.
    const auto found = hosts_->find(address->host);
    if (found != hosts_->end()) {
      if (found->second.empty()) return failed(zk::Failure::other, unresolved_host_reason(address->host));
      address->host = found->second;
    }
  }
  const bool echoed = echo_answered(ip, address->host);
  const auto without_echo = [echoed](OpenResult result) {
    result.echo_answered = echoed;
    return result;
  };
  zk::Options options;
  options.address = address->host;
  options.port = address->port_given ? address->port : access_.port;
  try {
    // Held from before the first connect until the connection is let go; pieces that name one
    // terminal ("127.0.0.2", "127.0.0.2:4370") share it.
    const std::string terminal = address->endpoint();
    std::function<void(const std::string&)> waiting;
    if (wait_report_) waiting = [this, &ip](const std::string& activity) { wait_report_(ip, activity); };
    std::unique_ptr<TerminalSessions::Turn> turn = access_.sessions->take_turn(terminal, waiting);
    if (!turn) return without_echo(failed(zk::Failure::busy, kOwnVisitHolds));

    options.timeout_ms = access_.timeout_ms;
    options.read_limit_ms = access_.read_limit_ms;
    options.prepare_limit_ms = access_.prepare_limit_ms;
    options.comm_key = comm_key_;
    // What this visit is doing, for a visit that waits for the terminal meanwhile.
    options.on_progress = [sessions = access_.sessions, terminal,
                           on_progress = std::move(on_progress)](std::size_t read, std::size_t total) {
      sessions->set_activity(terminal, total == zk::kPreparingLog
                                           ? std::string(zk::reason::kPreparingLog)
                                           : zk::reason::with_thousands(read) + " of " +
                                                 zk::reason::with_thousands(total) + " records read");
      if (on_progress) on_progress(read, total);
    };

    const zk::TransportKind first = access_.sessions->transport_for(terminal);
    std::unique_ptr<zk::Connection> connection;
    try {
      connection = attempt(options, first);
    } catch (const zk::Error& first_error) {
      if (!other_way_may_work(first_error.kind())) throw;
      try {
        connection = attempt(options, other_than(first));
      } catch (const zk::Error& second_error) {
        if (other_way_may_work(second_error.kind()))
          throw neither_way_answered(first_error, first, second_error, options.port, echoed);
        throw;
      }
      access_.sessions->remember(terminal, other_than(first));
    }
    if (!connection) return without_echo(failed(zk::Failure::other, "no connection"));
    return without_echo(
        OpenResult{std::make_shared<HeldConnection>(std::move(turn), std::move(connection)), zk::Failure::other, ""});
  } catch (const zk::Error& error) {
    return without_echo(failed(error.kind(), error.what()));
  } catch (const std::exception& error) {
    return without_echo(failed(zk::Failure::other, error.what()));
  } catch (...) {
    return without_echo(failed(zk::Failure::other, "unknown failure"));
  }
}

ConnectResult ZkLib::connect_device(const std::string& ip) const {
  OpenResult opened = open_device(ip);
  if (!opened.connection) return {};
  return ConnectResult{true, std::move(opened.connection)};
}
