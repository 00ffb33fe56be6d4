#include "screens/DashboardScreen/PushData/Threds/TerminalHarvest.h"

#include <QDateTime>

#include <exception>

#include "screens/DashboardScreen/PushData/Threds/TailRead.h"

namespace {

// The queries a read can do without: a failure leaves the answer unknown ("" and 0), which sends
// the log (the whole log, for an unknown serial) rather than losing anything. Their words are kept,
// as the connection is unusable after them and the next step's words would tell less.
std::string serial_of(zk::Connection& connection, std::string& failure) {
  try {
    return connection.get_serialnumber();
  } catch (const zk::Error& error) {
    if (failure.empty()) failure = error.what();
    return {};
  }
}

// The terminal's clock against the client's; nothing when the terminal does not tell. A clock
// that is off is the commonest cause of wrong attendance, and costs one short query to see.
std::optional<long long> clock_offset(zk::Connection& connection) {
  try {
    const zk::Timestamp t = connection.get_time();
    const QDateTime terminal(QDate(t.year, t.month, t.day), QTime(t.hour, t.minute, t.second));
    if (!terminal.isValid()) return std::nullopt;
    return QDateTime::currentDateTime().secsTo(terminal);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::size_t reported_count(zk::Connection& connection, std::string& failure) {
  try {
    return connection.get_attendance_count();
  } catch (const zk::Error& error) {
    if (failure.empty()) failure = error.what();
    return 0;
  }
}

void keep_new_records(std::vector<zk::AttendanceRecord>&& log, const LogSelection& selection, PunchBatch& batch) {
  batch.reserve(selection.later_than ? log.size() : log.size() - std::min(selection.from, log.size()));
  for (std::size_t position = selection.later_than ? 0 : selection.from; position < log.size(); ++position) {
    const PunchTime time = punch_time(log[position].timestamp);
    if (selection.keeps(position, time)) batch.add(log[position].user_id, time);
  }
  batch.finish();
  std::vector<zk::AttendanceRecord>().swap(log);
}

}  // namespace

std::size_t expected_log_records(const LogMark* position, std::size_t reported_count) {
  if (reported_count == 0) return std::numeric_limits<std::size_t>::max();
  if (position && tail_may_serve(*position, reported_count)) return reported_count - position->count + 1;
  return reported_count;
}

bool count_unchanged(const LogMark& mark, std::size_t reported) {
  // Firmware that reports no count says nothing about its log.
  return reported > 0 && !mark.drops_oldest && mark.skipped_reads < kMaxSkippedReads && mark.count == reported;
}

TerminalHarvest harvest_terminal(const ZkLib& terminals, const std::string& address, const StoredMark* mark,
                                 const CommonWatermark& common,
                                 const std::function<void(const std::string&, std::size_t, std::size_t)>& on_progress,
                                 const KeepRecords& keep, const AdmitLogRead& admit) {
  TerminalHarvest harvest;
  std::function<void(std::size_t, std::size_t)> progress;
  if (on_progress)
    progress = [&on_progress, &address](std::size_t read, std::size_t total) { on_progress(address, read, total); };
  const OpenResult opened = terminals.open_device(address, progress);
  harvest.echo_answered = opened.echo_answered;
  if (!opened.connection) {
    harvest.reason = opened.reason.empty() ? "no connection" : opened.reason;
    return harvest;
  }
  harvest.connected = true;
  zk::Connection& connection = *opened.connection;
  const LogMark* position = mark && !common.reset ? std::get_if<LogMark>(mark) : nullptr;
  std::string soft_failure;
  try {
    std::optional<std::string> serial;
    // The count first: a changed count needs no serial to tell that the log is to be read.
    if (position) harvest.records = reported_count(connection, soft_failure);
    if (position && count_unchanged(*position, *harvest.records)) {
      serial = serial_of(connection, soft_failure);
      if (*serial == position->serial) {
        harvest.mark = *position;
        ++harvest.mark.skipped_reads;
        harvest.read = true;
        harvest.clock_offset_s = clock_offset(connection);
        return harvest;
      }
    }
    if (admit) {
      if (!harvest.records) harvest.records = reported_count(connection, soft_failure);
      const std::size_t expected = expected_log_records(position, *harvest.records);
      if (!admit(expected)) {
        harvest.waits_for_records = expected;
        harvest.reason = "waiting while other large logs are read";
        return harvest;
      }
    }
    ReadLog log = read_log(connection, mark, common, harvest.records, serial,
                           [&] { return serial_of(connection, soft_failure); });
    if (!serial) serial = serial_of(connection, soft_failure);
    const LogSelection selection = select_new_records(log, *serial, mark, common);
    harvest.mark = mark_after_read(log, *serial, mark, selection);
    harvest.records = log.size();
    // Positions in the selection are those of the records read (the tail's, after a tail read).
    if (keep) {
      PunchBatch kept;
      keep_new_records(std::move(log.records), selection, kept);
      harvest.kept_new = keep(*serial, kept);
    } else {
      keep_new_records(std::move(log.records), selection, harvest.punches);
    }
    harvest.read = true;
    harvest.log_read = true;
    // Asked last, so that a terminal that does not know the query cannot spoil the read.
    harvest.clock_offset_s = clock_offset(connection);
  } catch (const std::exception& error) {
    harvest.reason = soft_failure.empty() ? error.what() : soft_failure;
    harvest.punches = PunchBatch();
  } catch (...) {
    harvest.reason = soft_failure.empty() ? "the terminal client failed" : soft_failure;
    harvest.punches = PunchBatch();
  }
  return harvest;
}

TerminalState terminal_state(const std::string& address, const TerminalHarvest& harvest) {
  TerminalState state;
  state.address = address;
  state.read = harvest.read;
  state.records_known = harvest.records.has_value();
  state.records = harvest.records.value_or(0);
  state.clock_offset_s = harvest.clock_offset_s;
  state.reason = harvest.reason;
  state.echo_answered = harvest.echo_answered;
  return state;
}
