// The buffered read of a table: the terminal prepares it (which may take it many seconds), the
// client fetches it chunk by chunk from any offset, then frees it. Over UDP a chunk whose
// fragments do not add up is asked for again from its first missing byte.
#include <algorithm>

#include "platform/zk/ZkCodes.h"
#include "platform/zk/ZkReasons.h"
#include "platform/zk/ZkReplies.h"
#include "platform/zk/ZkSession.h"

namespace zk {
namespace {

// Asks for a chunk again, in a row, that bring not one new byte before the read is given up.
constexpr int kFruitlessAsks = 3;
// The least a chunk is asked for again in: one fragment.
constexpr std::uint32_t kSmallestAsk = 1024;
// How long a chunk's closing acknowledgement is waited for over UDP, and over TCP from a terminal
// that was seen to leave it out: the chunk's data is complete, and a late acknowledgement is
// passed over as a frame of an earlier request.
constexpr auto kUdpAckWait = std::chrono::milliseconds(1000);
constexpr auto kMissingAckWait = std::chrono::milliseconds(250);

[[noreturn]] void unexpected(const char* what, const Packet& reply) {
  if (reply.command == code::kAckUnauth) throw Error(reason::kKeyNeeded, Failure::key_needed);
  throw Error(std::string(what) + ": unexpected reply " + std::to_string(reply.command));
}

}  // namespace

Session::Prepared Session::prepare(const Bytes& query) {
  send_request(code::kQueryBuffer, query);
  // Only the log is waited for beyond the silence limit: a terminal prepares it from its store.
  const Clock::duration limit = log_.active ? std::chrono::milliseconds(prepare_limit_ms_) : silence_;
  const Wait outcome = next_frame({limit, true, log_.active});
  if (outcome == Wait::silence && log_.active)
    throw Error(reason::stopped_after(0, log_.total, reason::no_log_answer(prepare_limit_ms_)), Failure::timed_out);
  if (outcome != Wait::done) wait_failed(outcome);
  const Packet& reply = reply_;
  Prepared prepared;
  if (reply.command == code::kAckError) {
    prepared.refused = true;
    return prepared;
  }
  if (reply.command == code::kData) {
    prepared.direct = reply.data;
    prepared.size = static_cast<std::uint32_t>(reply.data.size());
    log_bytes_arrived(reply.data.size());
    return prepared;
  }
  if (reply.command != code::kAckOk) unexpected("preparing a table failed", reply);
  const BufferDescriptor descriptor = decode_buffer_descriptor(reply.data);
  if (descriptor.compression != 0) throw Error("terminal offered a compressed table");
  if (descriptor.size > kMaxDatasetSize)
    throw Error("terminal announced a table of " + std::to_string(descriptor.size) + " bytes", Failure::malformed);
  prepared.size = descriptor.size;
  if (log_.active) {
    // Now the size is known: the total in records, by the layout the sizes suggest.
    const std::size_t record_bytes = descriptor.size > 4 ? descriptor.size - 4 : 0;
    const int record_size = likely_record_size(record_bytes, log_.reported_count);
    log_.record_size = record_size;
    log_.total = record_bytes / static_cast<std::size_t>(record_size);
    if (log_.total != log_.reported_total) report_progress(0, log_.total);
  }
  return prepared;
}

Bytes Session::read_whole(Prepared& prepared) {
  if (prepared.direct) {
    free_buffer();
    return std::move(*prepared.direct);
  }
  Bytes dataset;
  dataset.reserve(prepared.size);
  try {
    read_prepared(0, prepared.size, dataset);
  } catch (const ChunkRefused& refusal) {
    unexpected("reading a chunk failed", Packet{refusal.reply, 0, 0, 0, {}});
  }
  free_buffer();
  if (dataset.empty()) dataset.assign(4, 0);  // a zero-size buffer holds no records
  return dataset;
}

std::optional<Bytes> Session::buffered_read(const Bytes& query) {
  Prepared prepared = prepare(query);
  if (prepared.refused) return std::nullopt;
  return read_whole(prepared);
}

void Session::read_prepared(std::uint32_t from, std::uint32_t size, Bytes& out) {
  const std::uint32_t chunk = transport_->chunk_size();
  for (std::uint32_t offset = from; offset < size; offset += chunk)
    read_chunk(offset, std::min(chunk, size - offset), out);
}

void Session::read_chunk(std::uint32_t offset, std::uint32_t length, Bytes& out) {
  std::uint32_t have = 0;
  std::uint32_t ask = length;
  int fruitless = 0;
  while (have < length) {
    const std::size_t before = out.size();
    const std::uint32_t part = std::min(ask, length - have);
    const ChunkEnd end = read_range(offset + have, part, out);
    const auto gained = static_cast<std::uint32_t>(out.size() - before);
    have += gained;
    if (end == ChunkEnd::complete) continue;
    fruitless = gained > 0 ? 0 : fruitless + 1;
    if (fruitless > kFruitlessAsks) {
      if (log_.active) throw Error(reason::stopped_after(records_so_far(), log_.total, reason::kDatagramsLost));
      throw Error(reason::kDatagramsLost, Failure::timed_out);
    }
    // Fewer datagrams at stake in each ask while nothing comes through.
    if (gained == 0) ask = std::max(part / 2, kSmallestAsk);
  }
}

// Over TCP every fault of a chunk ends the read; over UDP one that lost datagrams is
// ChunkEnd::broken, with `out` holding the fragments that arrived in order.
Session::ChunkEnd Session::read_range(std::uint32_t offset, std::uint32_t length, Bytes& out) {
  const bool udp = datagrams();
  Bytes request;
  append_u32(request, offset);
  append_u32(request, length);
  send_request(code::kReadBuffer, request);
  Wait outcome = next_frame({silence_, true});
  if (outcome == Wait::silence && udp) return ChunkEnd::broken;
  if (outcome != Wait::done) wait_failed(outcome);
  const Packet& first = reply_;
  if (first.command == code::kData) {
    if (first.data.size() == length) {
      out.insert(out.end(), first.data.begin(), first.data.end());
      log_bytes_arrived(out.size());
      return ChunkEnd::complete;
    }
    if (udp) return ChunkEnd::broken;  // a fragment whose announcement was lost
    throw Error("terminal sent a chunk of the wrong size", Failure::malformed);
  }
  if (first.command == code::kAckError) throw ChunkRefused{first.command};
  if (first.command != code::kPrepareData) {
    if (udp && first.command == code::kAckOk) return ChunkEnd::broken;  // only the closing acknowledgement came
    unexpected("reading a chunk failed", first);
  }
  if (first.data.size() < 4 || read_u32(first.data.data()) != length)
    throw Error("terminal announced a chunk of the wrong size", Failure::malformed);

  // Over UDP each fragment carries its index in the session field: a gap is a lost datagram.
  // Firmware that puts its session id there instead gives no index to go by.
  const std::size_t start = out.size();
  bool numbered = true;
  std::uint16_t index = 0;
  const auto give_up_chunk = [&] {
    if (!numbered) out.resize(start);
    return ChunkEnd::broken;
  };
  for (std::uint32_t received = 0; received < length; ++index) {
    outcome = next_frame({silence_});
    if (outcome == Wait::silence && udp) return give_up_chunk();
    if (outcome != Wait::done) wait_failed(outcome);
    const Packet& fragment = reply_;
    const bool fits = !fragment.data.empty() && fragment.data.size() <= length - received;
    if (udp) {
      if (fragment.command != code::kData || !fits) return give_up_chunk();
      if (fragment.session != index) {
        if (fragment.session != session_id_) return give_up_chunk();
        numbered = false;
      }
    } else {
      if (fragment.command != code::kData) unexpected("chunk transfer broke off", fragment);
      if (!fits) throw Error("terminal sent a fragment that does not fit its chunk", Failure::malformed);
    }
    out.insert(out.end(), fragment.data.begin(), fragment.data.end());
    received += static_cast<std::uint32_t>(fragment.data.size());
    log_bytes_arrived(out.size());
  }
  return await_trailing_ack();
}

Session::ChunkEnd Session::await_trailing_ack() {
  const Clock::duration wait = datagrams()             ? std::min<Clock::duration>(silence_, kUdpAckWait)
                               : trailing_ack_missing_ ? std::min<Clock::duration>(silence_, kMissingAckWait)
                                                       : silence_;
  const Wait outcome = next_frame({wait});
  if (outcome == Wait::deadline) wait_failed(outcome);
  if (outcome == Wait::silence) {
    // The data is complete; some firmware leaves the acknowledgement out.
    trailing_ack_missing_ = true;
    return ChunkEnd::complete;
  }
  if (reply_.command != code::kAckOk && !datagrams()) unexpected("chunk transfer did not end", reply_);
  return ChunkEnd::complete;
}

void Session::free_buffer() {
  // Any answer will do: the data is already here, only the stream must stay in step.
  exchange(code::kFreeBuffer);
}

}  // namespace zk
