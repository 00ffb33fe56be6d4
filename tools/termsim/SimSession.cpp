#include "SimSession.h"

#include <map>
#include <string>

#include "platform/zk/ZkCodes.h"
#include "platform/zk/ZkCommKey.h"

namespace code = zk::code;

SimSession::SimSession(const SimOptions& options, const SimTables& tables, SimSessionIds& ids, SimLink& link)
    : options_(options), tables_(tables), ids_(ids), link_(link) {}

SimSession::~SimSession() {
  if (session_id_) ids_.release(*session_id_);
}

bool SimSession::handle(const zk::Packet& request, bool checksum_ok) {
  const bool connect = request.command == code::kConnect;
  if (!connect && (!session_id_ || request.session != *session_id_)) return true;  // no such session: dropped
  if (!checksum_ok) return true;
  if (session_id_ && last_reply_number_ && !connect) {
    if (request.reply == *last_reply_number_) return link_.send_response({last_frame_});  // retransmission
    if (request.reply < *last_reply_number_ && *last_reply_number_ != 0xFFFF) return true;
  }

  bool close_after = false;
  Frames frames;
  if (options_.comm_key != 0 && session_id_ && !authenticated_ && !connect && request.command != code::kAuth) {
    frames = reply(request, code::kAckUnauth);
    close_after = request.command == code::kExit;
  } else {
    frames = execute(request, close_after);
  }
  last_reply_number_ = request.reply;
  last_frame_ = frames.back();
  return link_.send_response(frames) && !close_after;
}

SimSession::Frames SimSession::reply(const zk::Packet& request, std::uint16_t reply_code, const zk::Bytes& data) const {
  return {zk::encode_frame(reply_code, session_id_.value_or(0), request.reply, data)};
}

SimSession::Frames SimSession::execute(const zk::Packet& request, bool& close_after) {
  switch (request.command) {
    case code::kConnect:
      if (!session_id_) session_id_ = ids_.acquire();
      return reply(request, options_.comm_key != 0 && !authenticated_ ? code::kAckUnauth : code::kAckOk);
    case code::kAuth: {
      const bool accepted = options_.comm_key == 0 ||
                            (request.data.size() == 4 && zk::comm_key_matches(options_.comm_key, *session_id_, request.data.data()));
      if (accepted) authenticated_ = true;
      return reply(request, accepted ? code::kAckOk : code::kAckUnauth);
    }
    case code::kExit:
      close_after = true;
      buffer_.reset();
      return reply(request, code::kAckOk);
    case code::kOptionsRead:
      return option(request);
    case code::kGetFreeSizes:
      return record_counts(request);
    case code::kQueryBuffer:
      return query(request);
    case code::kReadBuffer:
      return read(request);
    case code::kFreeBuffer:
      buffer_.reset();
      return reply(request, code::kAckOk);
    case code::kEnableDevice:
    case code::kDisableDevice:
      return reply(request, code::kAckOk);
    case code::kGetVersion: {
      const std::string version = "Ver 6.60 Jan 1 2020";
      zk::Bytes data(version.begin(), version.end());
      data.push_back(0);
      return reply(request, code::kAckOk, data);
    }
    default:
      return reply(request, code::kAckUnknown);
  }
}

SimSession::Frames SimSession::option(const zk::Packet& request) const {
  std::string name;
  for (std::uint8_t c : request.data) {
    if (c == 0) break;
    name.push_back(static_cast<char>(c));
  }
  const std::map<std::string, std::string> values = {
      {"~DeviceName", options_.device_name}, {"~SerialNumber", options_.serial_number},
      {"~Platform", "ZEM760_TFT"},           {"~OS", "1"},
      {"~ZKFPVersion", "10"},                {"WorkCode", "0"},
  };
  const auto found = values.find(name);
  if (found == values.end() || found->second.empty()) return reply(request, code::kAckError);
  const std::string text = name + "=" + found->second;
  zk::Bytes data(text.begin(), text.end());
  data.push_back(0);
  return reply(request, code::kAckOk, data);
}

SimSession::Frames SimSession::record_counts(const zk::Packet& request) const {
  const std::int32_t users = options_.zero_counts ? 0 : tables_.user_count;
  const std::int32_t records = options_.zero_counts ? 0 : tables_.attendance_count;
  const std::int32_t record_capacity = std::max<std::int32_t>(100000, tables_.attendance_count);
  const std::int32_t fields[23] = {0, 0, 0, 0, users, 0, 0, 0, records, 0, 0, 0, users > 0 ? 1 : 0, 0,
                                   3000, 10000, record_capacity, 3000, 10000 - users, record_capacity - records,
                                   0, 0, 0};
  zk::Bytes data;
  for (std::int32_t field : fields) zk::append_u32(data, static_cast<std::uint32_t>(field));
  return reply(request, code::kAckOk, data);
}

SimSession::Frames SimSession::query(const zk::Packet& request) {
  const zk::Bytes& d = request.data;
  if (d.size() != 11) return reply(request, code::kAckError);
  const std::uint16_t table = zk::read_u16(d.data() + 1);
  std::shared_ptr<const zk::Bytes> dataset;
  std::int32_t count = 0;
  if (table == code::kAttendanceTable) {
    dataset = tables_.attendance;
    count = tables_.attendance_count;
  } else if (table == code::kUserTable && d[3] == code::kUserTableCode) {
    dataset = tables_.users;
    count = tables_.user_count;
  }
  if (!dataset || count == 0) return reply(request, code::kAckError);
  if (dataset->size() <= options_.direct_threshold) return reply(request, code::kData, *dataset);
  buffer_ = dataset;
  zk::Bytes descriptor{0};
  zk::append_u32(descriptor, static_cast<std::uint32_t>(dataset->size()));
  zk::append_u32(descriptor, static_cast<std::uint32_t>(dataset->size()));
  zk::append_u32(descriptor, 0);
  return reply(request, code::kAckOk, descriptor);
}

SimSession::Frames SimSession::read(const zk::Packet& request) const {
  if (request.data.size() != 8 || !buffer_) return reply(request, code::kAckError);
  const std::uint64_t offset = zk::read_u32(request.data.data());
  const std::uint64_t length = zk::read_u32(request.data.data() + 4);
  if (offset + length > buffer_->size()) return reply(request, code::kAckError);
  const std::uint8_t* chunk = buffer_->data() + offset;
  if (length <= options_.direct_threshold)
    return {zk::encode_frame(code::kData, *session_id_, request.reply, chunk, static_cast<std::size_t>(length))};

  Frames frames;
  zk::Bytes prepare;
  zk::append_u32(prepare, static_cast<std::uint32_t>(length));
  zk::append_u32(prepare, options_.fragment_size);
  frames.push_back(zk::encode_frame(code::kPrepareData, *session_id_, request.reply, prepare));
  std::uint16_t index = 0;
  for (std::uint64_t at = 0; at < length; at += options_.fragment_size, ++index) {
    const auto size = static_cast<std::size_t>(std::min<std::uint64_t>(options_.fragment_size, length - at));
    frames.push_back(zk::encode_frame(code::kData, index, request.reply, chunk + at, size));
  }
  frames.push_back(zk::encode_frame(code::kAckOk, *session_id_, request.reply));
  return frames;
}
