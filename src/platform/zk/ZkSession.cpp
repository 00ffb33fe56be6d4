/*
 * Holds one conversation with a terminal: connect and authenticate, query options, counts and
 * clock, then fetch and decode the attendance log. Public calls run inside a guard that marks the
 * session unusable after any exception, so refusals that leave the stream in step are carried out
 * as values and thrown afterwards. A log read asks for the counts first, then prepares the table,
 * reads it whole or from a given record, and decodes it. The progress state and deadline it shares
 * with the waits are reset when it ends.
 */
#include "platform/zk/ZkSession.h"

#include <algorithm>

#include "platform/zk/ZkCodes.h"
#include "platform/zk/ZkCommKey.h"
#include "platform/zk/ZkReasons.h"
#include "platform/zk/ZkReplies.h"
#include "platform/zk/ZkTime.h"

namespace zk {
namespace {

constexpr auto kExitWait = std::chrono::milliseconds(1000);
// Record layouts a read from a record's place can go by: each record names its user by itself.
constexpr int kSelfContainedSizes[] = {40, 49};

const Bytes kAttendanceQuery = {1, code::kAttendanceTable, 0, 0, 0, 0, 0, 0, 0, 0, 0};
const Bytes kUserQuery = {1, code::kUserTable, 0, code::kUserTableCode, 0, 0, 0, 0, 0, 0, 0};

// An unauthorised answer to any request is reported as a missing key, whatever step was under way.
[[noreturn]] void unexpected(const char* what, const Packet& reply) {
  if (reply.command == code::kAckUnauth) throw Error(reason::kKeyNeeded, Failure::key_needed);
  throw Error(std::string(what) + ": unexpected reply " + std::to_string(reply.command));
}

// The option name travels with a closing NUL.
Bytes option_request(const std::string& name) {
  Bytes data(name.begin(), name.end());
  data.push_back(0);
  return data;
}

}  // namespace

// Only the silence limit is taken from the caller; the other options keep their defaults.
Session::Session(std::unique_ptr<Transport> transport, int timeout_ms)
    : Session(std::move(transport), [&] {
        Options options;
        options.timeout_ms = timeout_ms;
        return options;
      }()) {}

// A zero or negative timeout becomes 1 ms, and the preparation limit is never shorter than the
// timeout given.
Session::Session(std::unique_ptr<Transport> transport, const Options& options)
    : transport_(std::move(transport)),
      silence_(std::chrono::milliseconds(std::max(options.timeout_ms, 1))),
      silence_ms_(std::max(options.timeout_ms, 1)),
      read_limit_ms_(options.read_limit_ms),
      prepare_limit_ms_(std::max(options.prepare_limit_ms, options.timeout_ms)),
      on_progress_(options.on_progress) {}

// Exit is sent only when the terminal gave out a session and the stream is still in step. The wait
// is the shorter of the silence limit and one second, so a 5000 ms timeout holds up destruction
// for 1000 ms at most.
Session::~Session() {
  if (!session_created_ || broken_) return;
  try {
    deadline_ = Clock::time_point::max();
    send_request(code::kExit, {});
    await_reply({std::min<Clock::duration>(silence_, kExitWait)});
  } catch (...) {
    // Letting go is best effort: the socket closes either way.
  }
}

// Runs one public operation. Whatever escapes the step, including an exception from a caller's
// callback, makes every later guarded call fail at once and suppresses the exit command. An
// outcome that should leave the session usable must therefore be returned from the step, not
// thrown in it.
template <typename Step>
auto Session::guarded(Step step) {
  if (broken_) throw Error("the connection to the terminal is no longer usable", Failure::closed);
  try {
    return step();
  } catch (...) {
    broken_ = true;  // the stream is in an unknown state now
    throw;
  }
}

void Session::open(std::uint32_t comm_key) {
  // A refusal with the stream in step: the session is let go with the exit command as usual.
  std::optional<Error> refusal;
  guarded([&] {
    const Packet* connected = nullptr;
    try {
      connected = &exchange(code::kConnect);
    } catch (const Error& error) {
      // Accepted and dropped before any answer: the terminal serves somebody else.
      if (error.kind() == Failure::closed) throw Error(reason::kBusy, Failure::busy);
      // A terminal ignores CONNECT while a menu is open on it or another program holds it.
      if (error.kind() == Failure::timed_out) throw Error(reason::no_connect_answer(silence_ms_), Failure::timed_out);
      throw;
    }
    if (connected->command == code::kSecureFirmware) {
      broken_ = true;  // it would not understand our exit either
      refusal = Error(reason::kSecureFirmware, Failure::secure_firmware);
      return;
    }
    // Copied now because connected points into the reply buffer, which the authentication exchange
    // overwrites. The scrambled key also depends on this id.
    session_id_ = connected->session;
    // Set before the answer is judged, so that a session refused for its key is still closed with
    // an exit.
    session_created_ = true;
    if (connected->command == code::kAckOk) return;
    if (connected->command != code::kAckUnauth) unexpected("terminal refused the connection", *connected);
    if (comm_key == 0) {
      refusal = Error(reason::kKeyNeeded, Failure::key_needed);
      return;
    }
    const auto key = scramble_comm_key(comm_key, session_id_);
    const Packet& auth = exchange(code::kAuth, Bytes(key.begin(), key.end()));
    if (auth.command == code::kAckUnauth) {
      refusal = Error(reason::kWrongKey, Failure::wrong_key);
      return;
    }
    if (auth.command != code::kAckOk) unexpected("authentication failed", auth);
  });
  // Thrown outside the guard, which would otherwise mark the session broken and skip the exit.
  if (refusal) throw *refusal;
}

// An error acknowledgement means the terminal lacks the option and gives nullopt; a reply without
// an equals sign is malformed and throws. Must run inside the guard.
std::optional<std::string> Session::read_option(const std::string& name) {
  const Packet& reply = exchange(code::kOptionsRead, option_request(name));
  if (reply.command == code::kAckError) return std::nullopt;
  if (reply.command != code::kAckOk) unexpected("reading an option failed", reply);
  std::optional<std::string> value = option_value(reply.data);
  if (!value) throw Error("terminal sent a malformed option reply", Failure::malformed);
  return value;
}

std::string Session::get_device_name() {
  return guarded([&] { return read_option("~DeviceName").value_or(std::string()); });
}

std::string Session::get_serialnumber() {
  // A terminal without the option answered in step: the session stays usable.
  std::optional<std::string> serial = guarded([&] { return read_option("~SerialNumber"); });
  if (!serial) throw Error("terminal has no serial number", Failure::not_offered);
  // The value was split at the first equals sign, so a reply of "~SerialNumber==AB1" still carries
  // one in front: "=AB1" becomes "AB1".
  serial->erase(std::remove(serial->begin(), serial->end(), '='), serial->end());
  return *serial;
}

// Apart from a missing key, a terminal that will not give its counts is no failure: the zeros
// returned make the log read go on with an unknown total.
RecordCounts Session::read_counts() {
  const Packet& sizes = exchange(code::kGetFreeSizes);
  if (sizes.command == code::kAckUnauth) unexpected("reading the counts failed", sizes);
  return sizes.command == code::kAckOk ? decode_record_counts(sizes.data) : RecordCounts{};
}

std::size_t Session::get_attendance_count() {
  return guarded([&] {
    const RecordCounts counts = read_counts();
    // The count is a u32 read as signed, so a value above 2147483647 turns negative and counts as
    // zero here.
    return counts.attendance > 0 ? static_cast<std::size_t>(counts.attendance) : std::size_t{0};
  });
}

Timestamp Session::get_time() {
  return guarded([&] {
    const Packet& reply = exchange(code::kGetTime);
    if (reply.command != code::kAckOk) unexpected("reading the terminal's clock failed", reply);
    if (reply.data.size() < 4) throw Error("terminal sent a short time reply", Failure::malformed);
    const Timestamp time = decode_time(read_u32(reply.data.data()));
    if (!is_real_date(time)) throw Error("terminal clock reads no real date", Failure::malformed);
    return time;
  });
}

// A log read: its read limit, progress and reasons belong to this read only.
template <typename Read>
auto Session::log_read(Read read) {
  return guarded([&] {
    struct EndOfRead {
      Session& session;
      // Runs on return and on throw alike, so a later call never inherits this read's deadline or
      // progress figures. The catch below still sees them, because it runs before this object is
      // destroyed.
      ~EndOfRead() {
        session.deadline_ = Clock::time_point::max();
        session.log_ = LogRead{};
      }
    } end_of_read{*this};
    // Set before the counts query, so that query uses up part of the limit too. Zero or less means
    // no limit.
    if (read_limit_ms_ > 0) deadline_ = Clock::now() + std::chrono::milliseconds(read_limit_ms_);
    const RecordCounts counts = read_counts();
    // Switched on only after the counts query, so a failure there is not described as a log that
    // stopped part-way.
    log_.active = true;
    log_.reported_count = counts.attendance;
    log_.total = counts.attendance > 0 ? static_cast<std::size_t>(counts.attendance) : 0;
    if (log_.total > 0) report_progress(0, log_.total);
    try {
      return read(counts);
    } catch (const Error& error) {
      // Only a closed connection is reworded here; a wait that times out already names the records
      // received so far.
      if (error.kind() != Failure::closed || !log_.active) throw;
      throw Error(reason::stopped_after(records_so_far(), log_.total, error.what()), Failure::closed);
    }
  });
}

void Session::refused_log(std::int32_t counted) {
  // An empty log is refused like a failed query; only a count tells them apart. The refusal is an
  // answer in step: the session stays usable.
  if (counted > 0) throw Error("terminal refused to send its attendance log");
  throw Error(reason::kEmptyOrRefused);
}

std::vector<AttendanceRecord> Session::get_attendance() {
  std::int32_t counted = 0;
  auto log = log_read([&](const RecordCounts& counts) -> std::optional<std::vector<AttendanceRecord>> {
    Prepared prepared = prepare(kAttendanceQuery);
    counted = counts.attendance;
    // Returned, not thrown, so the guard leaves the session usable; the error is raised after the
    // guarded read has ended.
    if (prepared.refused) return std::nullopt;
    const Bytes dataset = read_whole(prepared);
    // Decoding may fetch the user table, whose bytes must not be counted as log records.
    log_.active = false;
    return decode_log(dataset, counts);
  });
  if (!log) refused_log(counted);
  return std::move(*log);
}

LogTail Session::get_attendance_from(std::size_t first, const std::function<bool(const AttendanceRecord&)>& first_is) {
  std::int32_t counted = 0;
  auto tail = log_read([&](const RecordCounts& counts) -> std::optional<LogTail> {
    Prepared prepared = prepare(kAttendanceQuery);
    counted = counts.attendance;
    if (prepared.refused) return std::nullopt;
    LogTail read;
    // A dataset that came at once has no prepared buffer to read from an offset, so it goes
    // straight to the whole decode.
    if (!prepared.direct && read_tail(prepared, counts, first, first_is, read.records)) {
      read.first = first;
      return read;
    }
    // A failed tail attempt has not freed the buffer, so the same prepared table can be read from
    // its start. The result then keeps its default first.
    const Bytes dataset = read_whole(prepared);
    log_.active = false;
    read.records = decode_log(dataset, counts);
    return read;
  });
  if (!tail) refused_log(counted);
  return std::move(*tail);
}

bool Session::read_tail(const Prepared& prepared, const RecordCounts& counts, std::size_t first,
                        const std::function<bool(const AttendanceRecord&)>& first_is,
                        std::vector<AttendanceRecord>& records) {
  // The record size the table's size and the count agree on gives the place of record `first`.
  const std::size_t record_bytes = prepared.size > 4 ? prepared.size - 4 : 0;
  const std::size_t count = counts.attendance > 0 ? static_cast<std::size_t>(counts.attendance) : 0;
  int size = 0;
  // Sizes must match exactly: 4004 bytes and a count of 100 leave 4000, which fits 40. A first at
  // or past the count matches nothing and falls back to the whole read.
  for (int candidate : kSelfContainedSizes)
    if (count > first && record_bytes == count * static_cast<std::size_t>(candidate)) size = candidate;
  if (size == 0) return false;
  const Layout layout{size, false};
  // Skips the 4-byte count: record 90 of 40 bytes starts at 4 + 3600 = 3604.
  const auto offset = static_cast<std::uint32_t>(4 + first * static_cast<std::size_t>(size));
  const LogRead whole = log_;
  // This read starts on a record, with no byte count before it to subtract from the progress.
  log_.header = 0;
  log_.record_size = size;
  log_.total = count - first;
  report_progress(0, log_.total);
  Bytes part;
  try {
    // One chunk at most is fetched before the caller confirms the first record, so a wrong guess
    // costs little.
    read_chunk(offset, std::min(transport_->chunk_size(), prepared.size - offset), part);
  } catch (const ChunkRefused&) {
    part.clear();  // a terminal that serves its buffer only from the start
  }
  // Only the first record is decoded. If its date is not real it is left out, the list is empty
  // and the whole log is read instead.
  const AttendanceLog head = decode_layout(part.data(), std::min<std::size_t>(part.size(), size), layout);
  if (head.records.empty() || !first_is(head.records.front())) {
    // Puts back the header and total of a whole read, and progress starts again from zero.
    log_ = whole;
    report_progress(0, log_.total);
    return false;
  }
  read_prepared(offset + static_cast<std::uint32_t>(part.size()), prepared.size, part);
  free_buffer();
  log_.active = false;
  // Bytes of an incomplete last record are cut: 410 bytes at size 40 decode as 400.
  records = decode_layout(part.data(), part.size() - part.size() % size, layout).records;
  if (!records.empty()) report_progress(records.size(), records.size());
  return true;
}

std::vector<AttendanceRecord> Session::decode_log(const Bytes& dataset, const RecordCounts& counts) {
  const RecordBytes records = dataset_records(dataset);
  UserTable users;
  bool have_users = false;
  AttendanceLog log;
  // A layout settled without the users saves reading a second table.
  if (const std::optional<Layout> certain = certain_layout(records.data, records.size, counts.attendance)) {
    log = decode_layout(records.data, records.size, *certain);
  } else {
    // Neither the count nor the records themselves settle the layout: the users do.
    users = read_users(counts.users);
    have_users = true;
    log = decode_attendance(records.data, records.size, counts.attendance, &users);
  }
  // Records dropped for their dates were still read, so they count towards the final progress.
  const std::size_t read = log.records.size() + log.invalid_dates;
  if (read > 0) report_progress(read, read);

  // The user table is fetched at most once per log; when no punch needs it, an empty one is passed
  // on.
  if (needs_user_table(log) && !have_users) users = read_users(counts.users);
  return resolve_user_ids(std::move(log), users);
}

UserTable Session::read_users(std::int32_t reported_users) {
  std::optional<Bytes> table = buffered_read(kUserQuery);
  // A refused user table does not fail the log read; decoding goes on with no known users.
  if (!table) return UserTable{};
  const RecordBytes user_records = dataset_records(*table);
  return decode_users(user_records.data, user_records.size, reported_users);
}

// Counts complete records only: 1020 bytes with a 4-byte header and 40-byte records give 25.4, so
// 25. A known total caps the result.
std::size_t Session::records_so_far() const {
  if (log_.bytes <= log_.header || log_.record_size <= 0) return 0;
  const auto records = static_cast<std::size_t>(static_cast<double>(log_.bytes - log_.header) / log_.record_size);
  return log_.total > 0 ? std::min(records, log_.total) : records;
}

void Session::log_bytes_arrived(std::size_t bytes) {
  if (!log_.active) return;
  log_.bytes = bytes;
  const std::size_t records = records_so_far();
  // Calls back only when a figure changes, not for every arrival. Comparing the total as well
  // replaces an earlier preparing notice even while the record count is still 0.
  if (records != log_.reported || log_.total != log_.reported_total) report_progress(records, log_.total);
}

void Session::report_progress(std::size_t records, std::size_t total) {
  log_.reported = records;
  log_.reported_total = total;
  if (on_progress_) on_progress_(records, total);
}

}  // namespace zk
