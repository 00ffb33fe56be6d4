#pragma once
// Scripts for the scripted terminals, built request by request with the reply numbers counted:
// every expected request is the exact frame the client must send, every reply a frame as a
// terminal of the reference sends it (session 0x1A2B).
#include <algorithm>
#include <cstdint>
#include <string>

#include "Hex.h"
#include "ScriptedTerminal.h"
#include "platform/zk/ZkCodes.h"
#include "platform/zk/ZkCommKey.h"
#include "platform/zk/ZkTime.h"

constexpr std::uint16_t kScriptSession = 0x1A2B;

// One 40-byte attendance record; `id` is the raw user-id field (up to 24 bytes).
inline zk::Bytes attendance_record(std::uint16_t uid, const zk::Bytes& id, const zk::Timestamp& time) {
  zk::Bytes record;
  zk::append_u16(record, uid);
  record.insert(record.end(), id.begin(),
                id.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(id.size(), 24)));
  record.resize(26, 0);
  record.push_back(1);  // fingerprint
  zk::append_u32(record, zk::encode_time(time));
  record.push_back(0);
  record.resize(40, 0);
  return record;
}

inline zk::Bytes text_id(const std::string& text) { return zk::Bytes(text.begin(), text.end()); }

// The punch of record i in the generated logs: user "1000+i % 97", 2024-03-15 08:00 + i minutes.
inline zk::Timestamp generated_time(int i) {
  return zk::Timestamp{2024, 3, 15 + i / (16 * 60), 8 + (i / 60) % 16, i % 60, 0};
}

// A dataset of `count` generated 40-byte records (u32 byte count first).
inline zk::Bytes generated_dataset(int count) {
  zk::Bytes dataset;
  zk::append_u32(dataset, static_cast<std::uint32_t>(40 * count));
  for (int i = 0; i < count; ++i) {
    const zk::Bytes record = attendance_record(static_cast<std::uint16_t>(i % 97 + 1),
                                               text_id(std::to_string(1000 + i % 97)), generated_time(i));
    dataset.insert(dataset.end(), record.begin(), record.end());
  }
  return dataset;
}

inline zk::Bytes counts_table(std::int32_t users, std::int32_t records) {
  zk::Bytes data = zeros(92);
  for (int shift = 0; shift < 32; shift += 8) {
    data[16 + shift / 8] = static_cast<std::uint8_t>(users >> shift);
    data[32 + shift / 8] = static_cast<std::uint8_t>(records >> shift);
  }
  return data;
}

// One 72-byte user: uid and user id.
inline zk::Bytes user_record(std::uint16_t uid, const std::string& id) {
  zk::Bytes record;
  zk::append_u16(record, uid);
  record.resize(48, 0);
  record.insert(record.end(), id.begin(), id.end());
  record.resize(72, 0);
  return record;
}

class ScriptBuilder {
 public:
  // Bytes that go in one reply at most (the size below which a terminal answers directly, without a buffered read).
  static constexpr std::size_t kDirectLimit = 1024;

  ScriptBuilder& connect(std::uint16_t answer = zk::code::kAckOk) {
    steps_.push_back({zk::encode_frame(zk::code::kConnect, 0, 0), {zk::encode_frame(answer, kScriptSession, 0)}});
    reply_ = 1;
    return *this;
  }
  ScriptBuilder& auth(std::uint32_t key, std::uint16_t answer) {
    const auto scrambled = zk::scramble_comm_key(key, kScriptSession);
    return request(zk::code::kAuth, zk::Bytes(scrambled.begin(), scrambled.end()), {reply(answer)});
  }
  // A request the client must send, with the terminal's replies (built by the callback from the
  // request's reply number).
  template <typename Replies>
  ScriptBuilder& request(std::uint16_t command, const zk::Bytes& data, Replies replies) {
    const std::uint16_t number = reply_++;
    steps_.push_back({zk::encode_frame(command, kScriptSession, number, data), replies(number)});
    return *this;
  }
  ScriptBuilder& request(std::uint16_t command, const zk::Bytes& data, std::vector<zk::Bytes> replies) {
    return request(command, data, [&](std::uint16_t) { return replies; });
  }
  ScriptBuilder& option(const std::string& name, const std::string& value) {
    zk::Bytes asked(name.begin(), name.end());
    asked.push_back(0);
    zk::Bytes answer = text_id(name + "=" + value);
    answer.push_back(0);
    return request(zk::code::kOptionsRead, asked, [&](std::uint16_t n) {
      return std::vector<zk::Bytes>{zk::encode_frame(zk::code::kAckOk, kScriptSession, n, answer)};
    });
  }
  ScriptBuilder& counts(std::int32_t users, std::int32_t records) {
    return request(zk::code::kGetFreeSizes, {}, [&](std::uint16_t n) {
      return std::vector<zk::Bytes>{
          zk::encode_frame(zk::code::kAckOk, kScriptSession, n, counts_table(users, records))};
    });
  }
  // The buffered read of a table: QUERY, chunks of `chunk` bytes in fragments of `fragment`, FREE.
  ScriptBuilder& table(const zk::Bytes& query, const zk::Bytes& dataset, std::uint32_t fragment, std::uint32_t chunk) {
    if (dataset.size() <= kDirectLimit) {
      request(zk::code::kQueryBuffer, query, [&](std::uint16_t n) {
        return std::vector<zk::Bytes>{zk::encode_frame(zk::code::kData, kScriptSession, n, dataset)};
      });
    } else {
      zk::Bytes descriptor{0};
      zk::append_u32(descriptor, static_cast<std::uint32_t>(dataset.size()));
      zk::append_u32(descriptor, static_cast<std::uint32_t>(dataset.size()));
      zk::append_u32(descriptor, 0);
      request(zk::code::kQueryBuffer, query, [&](std::uint16_t n) {
        return std::vector<zk::Bytes>{zk::encode_frame(zk::code::kAckOk, kScriptSession, n, descriptor)};
      });
      for (std::size_t offset = 0; offset < dataset.size(); offset += chunk) {
        const std::uint32_t length = static_cast<std::uint32_t>(std::min<std::size_t>(chunk, dataset.size() - offset));
        zk::Bytes read;
        zk::append_u32(read, static_cast<std::uint32_t>(offset));
        zk::append_u32(read, length);
        read_steps_.push_back(steps_.size());
        request(zk::code::kReadBuffer, read, [&](std::uint16_t n) {
          zk::Bytes prepare;
          zk::append_u32(prepare, length);
          zk::append_u32(prepare, fragment);
          std::vector<zk::Bytes> replies = {zk::encode_frame(zk::code::kPrepareData, kScriptSession, n, prepare)};
          std::uint16_t index = 0;
          for (std::size_t at = 0; at < length; at += fragment, ++index) {
            const std::size_t piece = std::min<std::size_t>(fragment, length - at);
            replies.push_back(zk::encode_frame(zk::code::kData, index, n, dataset.data() + offset + at, piece));
          }
          replies.push_back(zk::encode_frame(zk::code::kAckOk, kScriptSession, n));
          return replies;
        });
      }
    }
    return request(zk::code::kFreeBuffer, {}, {reply(zk::code::kAckOk)});
  }
  ScriptBuilder& attendance(const zk::Bytes& dataset, std::uint32_t fragment = 1008, std::uint32_t chunk = 0xFFC0) {
    return table(zk::Bytes{1, zk::code::kAttendanceTable, 0, 0, 0, 0, 0, 0, 0, 0, 0}, dataset, fragment, chunk);
  }
  ScriptBuilder& users(const zk::Bytes& dataset, std::uint32_t fragment = 1008, std::uint32_t chunk = 0xFFC0) {
    return table(zk::Bytes{1, zk::code::kUserTable, 0, zk::code::kUserTableCode, 0, 0, 0, 0, 0, 0, 0}, dataset,
                 fragment, chunk);
  }
  ScriptBuilder& exit() {
    request(zk::code::kExit, {}, {reply(zk::code::kAckOk)});
    steps_.back().close_after = true;
    return *this;
  }

  // The reply `answer` to the next request (its number is the next one).
  zk::Bytes reply(std::uint16_t answer, const zk::Bytes& data = {}) const {
    return zk::encode_frame(answer, kScriptSession, reply_, data);
  }
  ScriptStep& last() { return steps_.back(); }
  // The steps that read chunks, in order.
  ScriptStep& read_step(std::size_t i) { return steps_.at(read_steps_.at(i)); }
  Script build() const { return steps_; }

 private:
  Script steps_;
  std::vector<std::size_t> read_steps_;
  std::uint16_t reply_ = 0;
};
