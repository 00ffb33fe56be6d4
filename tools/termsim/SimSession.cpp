/*
 * Answers the packets of one session. handle() filters out packets with a wrong session, a bad
 * checksum or an old reply number, applies the communication key rule, and passes the rest to
 * execute(), which picks the answer by command. Small tables are sent at once; a larger one is
 * kept as a shared snapshot by query() and then fetched piece by piece through read(). The last
 * reply number and last frame are remembered so that a repeated request is answered without being
 * run again.
 */
#include "SimSession.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <thread>

#include "platform/zk/ZkCodes.h"
#include "platform/zk/ZkCommKey.h"
#include "platform/zk/ZkTime.h"

namespace code = zk::code;

namespace {
constexpr std::uint16_t kGetTime = 201;
// The most data bytes a terminal puts in one datagram.
constexpr std::uint32_t kDatagramData = 1024;
}  // namespace

// Initialization follows the order of the members in the class, so options_ is already bound when
// largest_direct_ is worked out from it. On datagrams a threshold of, say, 4000 is cut to 1024.
SimSession::SimSession(const SimTerminal& terminal, SimCarrier carrier, SimReplyLink& link)
    : options_(terminal.options),
      log_(terminal.log),
      ids_(terminal.ids),
      clock_(terminal.clock),
      link_(link),
      largest_direct_(carrier == SimCarrier::Datagram ? std::min(options_.direct_threshold, kDatagramData)
                                                      : options_.direct_threshold),
      datagram_(carrier == SimCarrier::Datagram) {}

// Gives the id back; on a single-session terminal this is what lets the next client connect.
SimSession::~SimSession() {
  if (session_id_) ids_.release(*session_id_);
}

bool SimSession::handle(const zk::Packet& request, bool checksum_ok) {
  const bool connect = request.command == code::kConnect;
  if (options_.trace)
    std::fprintf(stderr, "request %u session %u reply %u, %zu data bytes%s\n", request.command, request.session,
                 request.reply, request.data.size(), checksum_ok ? "" : ", bad checksum");
  if (!connect && (!session_id_ || request.session != *session_id_)) return true;  // no such session: dropped
  if (!checksum_ok) return true;
  if (session_id_ && last_reply_number_ && !connect) {
    // The request is not executed a second time; the last frame of the earlier answer is sent
    // again.
    if (request.reply == *last_reply_number_) return link_.send(SimReply{{last_frame_}});  // retransmission
    // Lower numbers are late duplicates and are dropped. After 0xFFFF the counter wraps, so there
    // a lower number such as 0 counts as new.
    if (request.reply < *last_reply_number_ && *last_reply_number_ != 0xFFFF) return true;
  }

  bool close_after = false;
  SimReply answer;
  // Until the key has been accepted, only connect and auth get through to execute().
  if (options_.comm_key != 0 && session_id_ && !authenticated_ && !connect && request.command != code::kAuth) {
    answer = reply(request, code::kAckUnauth);
    // An exit is refused like the rest here, but it still closes the connection.
    close_after = request.command == code::kExit;
  } else {
    answer = execute(request, close_after);
  }
  // Returns before the reply number is stored, so the client may try again with the same number.
  if (answer.frames.empty()) return true;  // a busy terminal ignores the request
  last_reply_number_ = request.reply;
  last_frame_ = answer.frames.back();
  return link_.send(answer) && !close_after;
}

SimReply SimSession::reply(const zk::Packet& request, std::uint16_t reply_code, const zk::Bytes& data) const {
  return {{zk::encode_frame(reply_code, session_id_.value_or(0), request.reply, data)}};
}

SimReply SimSession::execute(const zk::Packet& request, bool& close_after) {
  switch (request.command) {
    case code::kConnect:
      // A second connect within an open session keeps the id it already has.
      if (!session_id_) session_id_ = ids_.acquire();
      if (!session_id_) return {};  // single-session terminal, another session open
      // The id is handed out even when a key is still needed, because the client must name the
      // session in its auth request.
      return reply(request, options_.comm_key != 0 && !authenticated_ ? code::kAckUnauth : code::kAckOk);
    case code::kAuth: {
      // With no key set any auth succeeds. Otherwise the data must be exactly 4 bytes and is
      // checked against the key together with the session id. The id is present here, since
      // handle() drops commands other than connect without one.
      const bool accepted = options_.comm_key == 0 ||
                            (request.data.size() == 4 &&
                             zk::comm_key_matches(options_.comm_key, *session_id_, request.data.data()));
      if (accepted) authenticated_ = true;
      return reply(request, accepted ? code::kAckOk : code::kAckUnauth);
    }
    case code::kExit:
      // The answer still goes out first; handle() then returns false. The session id is held until
      // the object is destroyed.
      close_after = true;
      buffer_.reset();
      return reply(request, code::kAckOk);
    case code::kOptionsRead: return option(request);
    case code::kGetFreeSizes: return record_counts(request);
    case kGetTime: return clock_reading(request);
    case code::kQueryBuffer:
      if (options_.prepare_delay_ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(options_.prepare_delay_ms));
      // The snapshot is taken after the delay, so punches added while waiting are included.
      return query(request);
    case code::kReadBuffer: return read(request);
    case code::kFreeBuffer: buffer_.reset(); return reply(request, code::kAckOk);
    case code::kEnableDevice:
    case code::kDisableDevice: return reply(request, code::kAckOk);
    case code::kGetVersion: {
      const std::string version = "Ver 6.60 Jan 1 2020";
      zk::Bytes data(version.begin(), version.end());
      data.push_back(0);
      return reply(request, code::kAckOk, data);
    }
    default: return reply(request, code::kAckUnknown);
  }
}

SimReply SimSession::option(const zk::Packet& request) const {
  std::string name;
  // The name ends at the first zero byte or at the end of the data, whichever comes first.
  for (std::uint8_t c : request.data) {
    if (c == 0) break;
    name.push_back(static_cast<char>(c));
  }
  const std::map<std::string, std::string> values = {
      {"~DeviceName", options_.device_name},
      {"~SerialNumber", options_.serial_number},
      {"~Platform", "ZEM760_TFT"},
      {"~OS", "1"},
      {"~ZKFPVersion", "10"},
      {"WorkCode", "0"},
  };
  const auto found = values.find(name);
  // An option configured as empty is treated like an unknown one. A known one is answered as text
  // with a closing zero byte, for example "~OS=1".
  if (found == values.end() || found->second.empty()) return reply(request, code::kAckError);
  const std::string text = name + "=" + found->second;
  zk::Bytes data(text.begin(), text.end());
  data.push_back(0);
  return reply(request, code::kAckOk, data);
}

SimReply SimSession::record_counts(const zk::Packet& request) const {
  // One snapshot serves all the figures, so the count and the free space agree even if a punch is
  // added meanwhile.
  const std::shared_ptr<const SimTables> tables = log_.tables();
  const std::int32_t users = options_.zero_counts ? 0 : tables->user_count;
  const std::int32_t records = options_.zero_counts ? 0 : tables->attendance_count;
  const std::int32_t record_capacity = tables->attendance_capacity;
  // The position in this array is what gives a value its meaning to the client: users at index 4,
  // records at 8, record capacity at 16, free user places at 18 and free record places at 19. With
  // 5 users, index 18 holds 9995.
  const std::int32_t fields[23] = {0,
                                   0,
                                   0,
                                   0,
                                   users,
                                   0,
                                   0,
                                   0,
                                   records,
                                   0,
                                   0,
                                   0,
                                   users > 0 ? 1 : 0,
                                   0,
                                   3000,
                                   10000,
                                   record_capacity,
                                   3000,
                                   10000 - users,
                                   record_capacity - records,
                                   0,
                                   0,
                                   0};
  zk::Bytes data;
  for (std::int32_t field : fields) zk::append_u32(data, static_cast<std::uint32_t>(field));
  return reply(request, code::kAckOk, data);
}

SimReply SimSession::clock_reading(const zk::Packet& request) const {
  zk::Bytes data;
  zk::append_u32(data, zk::encode_time(clock_.now()));
  return reply(request, code::kAckOk, data);
}

SimReply SimSession::query(const zk::Packet& request) {
  const zk::Bytes& d = request.data;
  if (d.size() != 11) return reply(request, code::kAckError);
  // The table number is in bytes 1 and 2; for the user table byte 3 must match as well.
  const std::uint16_t table = zk::read_u16(d.data() + 1);
  const std::shared_ptr<const SimTables> tables = log_.tables();  // the log as it is now
  std::shared_ptr<const zk::Bytes> dataset;
  std::int32_t count = 0;
  const bool is_log = table == code::kAttendanceTable;
  if (is_log) {
    dataset = tables->attendance;
    count = tables->attendance_count;
  } else if (table == code::kUserTable && d[3] == code::kUserTableCode) {
    dataset = tables->users;
    count = tables->user_count;
  }
  if (!dataset || count == 0) return reply(request, code::kAckError);
  // Sent in a single frame with no read to follow; a table buffered earlier is left as it was.
  if (dataset->size() <= largest_direct_) {
    SimReply direct = reply(request, code::kData, *dataset);
    direct.log_data = is_log;
    return direct;
  }
  // Shares ownership of the snapshot, so later reads see the same bytes and size even after the
  // log has changed.
  buffer_ = dataset;
  buffer_is_log_ = is_log;
  buffer_read_ = false;
  // A zero byte, the size twice and a final zero word: the client learns from this how much to
  // read.
  zk::Bytes descriptor{0};
  zk::append_u32(descriptor, static_cast<std::uint32_t>(dataset->size()));
  zk::append_u32(descriptor, static_cast<std::uint32_t>(dataset->size()));
  zk::append_u32(descriptor, 0);
  return reply(request, code::kAckOk, descriptor);
}

std::uint32_t SimSession::fragment_size() const {
  if (!datagram_) return options_.fragment_size;
  std::uint32_t size = std::min(options_.fragment_size, kDatagramData);
  // A slow terminal on UDP sends small datagrams rather than falling silent between big ones.
  if (options_.records_per_s > 0 && buffer_is_log_) {
    const double per_second = options_.records_per_s * options_.record_size;
    // One second's worth of data at most: 10 records of 40 bytes give 400, while 100 of them give
    // 4000 and leave the limit as it was. The floor of 1 matters because read() advances by this
    // size and a 0 would keep its loop from ending.
    size = std::min<std::uint32_t>(size, static_cast<std::uint32_t>(std::max(1.0, per_second)));
  }
  return size;
}

SimReply SimSession::read(const zk::Packet& request) {
  if (request.data.size() != 8 || !buffer_) return reply(request, code::kAckError);
  // Held in 64 bits so that the sum below cannot wrap: offset 4294967295 with length 1 is seen as
  // past the end.
  const std::uint64_t offset = zk::read_u32(request.data.data());
  const std::uint64_t length = zk::read_u32(request.data.data() + 4);
  if (offset + length > buffer_->size()) return reply(request, code::kAckError);
  // Noted before the flag is set. A refused offset read counts as the first, so the same read
  // asked again is served.
  const bool first_read = !buffer_read_;
  buffer_read_ = true;
  if (options_.refuse_offset_reads && first_read && offset != 0) return reply(request, code::kAckError);
  const std::uint8_t* chunk = buffer_->data() + offset;
  SimReply answer;
  answer.log_data = buffer_is_log_;
  if (length <= largest_direct_) {
    answer.frames.push_back(
        zk::encode_frame(code::kData, *session_id_, request.reply, chunk, static_cast<std::size_t>(length)));
    return answer;
  }
  // The same size is announced to the client and used to cut the data, so it is worked out once.
  const std::uint32_t fragment = fragment_size();
  zk::Bytes prepare;
  zk::append_u32(prepare, static_cast<std::uint32_t>(length));
  zk::append_u32(prepare, fragment);
  answer.frames.push_back(zk::encode_frame(code::kPrepareData, *session_id_, request.reply, prepare));
  std::uint16_t index = 0;
  // Data frames carry their index where other frames carry the session id. A length of 2500 with
  // fragments of 1024 gives frames 0, 1 and 2 of 1024, 1024 and 452 bytes.
  for (std::uint64_t at = 0; at < length; at += fragment, ++index) {
    const auto size = static_cast<std::size_t>(std::min<std::uint64_t>(fragment, length - at));
    answer.frames.push_back(zk::encode_frame(code::kData, index, request.reply, chunk + at, size));
  }
  // When sent, this is the frame handle() keeps for a retransmission; otherwise it is the last
  // data frame.
  if (!options_.no_trailing_ack) answer.frames.push_back(zk::encode_frame(code::kAckOk, *session_id_, request.reply));
  return answer;
}
