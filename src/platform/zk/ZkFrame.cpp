/*
 * Builds protocol packets, with or without the stream prefix, and cuts them back out of received
 * bytes. Both encoders share append_packet, which writes the header with an empty checksum and
 * patches it once the data is in place. On the way in, FrameReader collects bytes with append, and
 * complete_packet checks the prefix and steps over one whole frame, which is then copied into a
 * Packet. Checksums are compared only when the caller asks for it.
 */
#include "platform/zk/ZkFrame.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/zk/ZkClient.h"

namespace zk {
namespace {
constexpr std::uint8_t kTag[4] = {0x50, 0x50, 0x82, 0x7d};
}

std::uint16_t read_u16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

std::uint32_t read_u32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

void append_u16(Bytes& out, std::uint16_t value) {
  out.push_back(static_cast<std::uint8_t>(value));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void append_u32(Bytes& out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

std::uint16_t packet_checksum(const std::uint8_t* packet, std::size_t size) {
  std::uint64_t sum = 0;
  std::size_t i = 0;
  for (; i + 1 < size; i += 2) {
    if (i == 2) continue;  // the checksum field itself counts as zero
    sum += static_cast<std::uint32_t>(packet[i]) | (static_cast<std::uint32_t>(packet[i + 1]) << 8);
  }
  // An odd last byte counts as the low half of a word whose high half is zero.
  if (i < size) sum += packet[i];
  while (sum > 0xFFFF) sum = (sum & 0xFFFF) + (sum >> 16);
  // A bare 8-byte packet with command 1000, session 0 and reply 0 sums to 0x03E8, so its checksum
  // is 0xFC17.
  return static_cast<std::uint16_t>(~sum & 0xFFFF);
}

namespace {

// Appends the packet for the arguments to `out` and fills in its checksum.
void append_packet(Bytes& out, std::uint16_t command, std::uint16_t session, std::uint16_t reply,
                   const std::uint8_t* data, std::size_t size) {
  // `out` may already hold a prefix, so the checksum and its position are taken relative to where
  // this packet begins.
  const std::size_t start = out.size();
  append_u16(out, command);
  append_u16(out, 0);
  append_u16(out, session);
  append_u16(out, reply);
  // An empty vector may hand over a null `data`, which is then left alone.
  if (size) out.insert(out.end(), data, data + size);
  const std::uint16_t sum = packet_checksum(out.data() + start, kHeaderSize + size);
  out[start + 2] = static_cast<std::uint8_t>(sum);
  out[start + 3] = static_cast<std::uint8_t>(sum >> 8);
}

}  // namespace

void append_prefix(Bytes& out, std::size_t packet_size) {
  out.insert(out.end(), kTag, kTag + 4);
  // The length counts header and data but not the prefix itself: 4 data bytes announce 12 and make
  // a frame of 20.
  append_u32(out, static_cast<std::uint32_t>(packet_size));
}

Bytes encode_packet(std::uint16_t command, std::uint16_t session, std::uint16_t reply, const std::uint8_t* data,
                    std::size_t size) {
  Bytes packet;
  packet.reserve(kHeaderSize + size);
  append_packet(packet, command, session, reply, data, size);
  return packet;
}

Bytes encode_packet(std::uint16_t command, std::uint16_t session, std::uint16_t reply, const Bytes& data) {
  return encode_packet(command, session, reply, data.data(), data.size());
}

Bytes encode_frame(std::uint16_t command, std::uint16_t session, std::uint16_t reply, const std::uint8_t* data,
                   std::size_t size) {
  Bytes frame;
  frame.reserve(kPrefixSize + kHeaderSize + size);
  append_prefix(frame, kHeaderSize + size);
  append_packet(frame, command, session, reply, data, size);
  return frame;
}

Bytes encode_frame(std::uint16_t command, std::uint16_t session, std::uint16_t reply, const Bytes& data) {
  return encode_frame(command, session, reply, data.data(), data.size());
}

// Leaves the checksum unverified and stores it as received.
Packet decode_packet(const std::uint8_t* packet, std::size_t size) {
  if (size < kHeaderSize) throw Error("terminal sent a packet shorter than its header", Failure::malformed);
  Packet result;
  result.command = read_u16(packet);
  result.checksum = read_u16(packet + 2);
  result.session = read_u16(packet + 4);
  result.reply = read_u16(packet + 6);
  result.data.assign(packet + kHeaderSize, packet + size);
  return result;
}

// Works on the packet as it arrived, because packet_checksum skips the stored field. A packet
// shorter than its header yields false.
bool checksum_matches(const std::uint8_t* packet, std::size_t size) {
  return size >= kHeaderSize && packet_checksum(packet, size) == read_u16(packet + 2);
}

// Consumed bytes stay in front of start_ until a later append drops them. This may move the
// buffer, so a pointer from complete_packet must not be used afterwards.
void FrameReader::append(const std::uint8_t* bytes, std::size_t size) {
  if (start_ > 0 && start_ == buffer_.size()) {
    buffer_.clear();
    start_ = 0;
  } else if (start_ > (1u << 20) && start_ * 2 > buffer_.size()) {
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(start_));
    start_ = 0;
  }
  buffer_.insert(buffer_.end(), bytes, bytes + size);
}

std::optional<Packet> FrameReader::next() { return take(nullptr); }

// Tells how much to read next: with 3 bytes buffered it is 5, to finish the prefix; with just a
// prefix announcing 20 it is 20.
std::size_t FrameReader::missing() const {
  const std::size_t available = buffered();
  if (available < kPrefixSize) return kPrefixSize - available;
  // The length is not validated yet, so it is capped here; complete_packet is what rejects it.
  const std::size_t length = std::min<std::uint32_t>(read_u32(buffer_.data() + start_ + 4), max_packet_size_);
  return kPrefixSize + length > available ? kPrefixSize + length - available : 1;
}

// A wrong checksum does not hold the packet back: it is returned with `checksum_ok` false. The
// flag is left untouched when no packet is complete.
std::optional<Packet> FrameReader::next(bool& checksum_ok) { return take(&checksum_ok); }

const std::uint8_t* FrameReader::complete_packet(std::uint32_t& length) {
  const std::size_t available = buffered();
  if (available < kPrefixSize) return nullptr;
  const std::uint8_t* head = buffer_.data() + start_;
  if (std::memcmp(head, kTag, 4) != 0)
    throw Error("terminal sent a frame without the protocol tag", Failure::malformed);
  length = read_u32(head + 4);
  if (length < kHeaderSize) throw Error("terminal sent a frame shorter than a packet header", Failure::malformed);
  // Tested before waiting for the rest, so an oversized frame is refused as soon as its prefix is
  // in.
  if (length > max_packet_size_)
    throw Error("terminal announced a frame of " + std::to_string(length) + " bytes", Failure::malformed);
  if (available < kPrefixSize + length) return nullptr;
  // Only a complete frame moves start_. After a throw the same bad prefix is still in front, so
  // the next call throws again.
  start_ += kPrefixSize + length;
  return head + kPrefixSize;
}

std::optional<Packet> FrameReader::take(bool* checksum_ok) {
  std::uint32_t length = 0;
  const std::uint8_t* packet = complete_packet(length);
  if (!packet) return std::nullopt;
  if (checksum_ok) *checksum_ok = checksum_matches(packet, length);
  return decode_packet(packet, length);
}

bool FrameReader::next_into(Packet& into) {
  std::uint32_t length = 0;
  const std::uint8_t* packet = complete_packet(length);
  if (!packet) return false;
  into.command = read_u16(packet);
  into.checksum = read_u16(packet + 2);
  into.session = read_u16(packet + 4);
  into.reply = read_u16(packet + 6);
  into.data.assign(packet + kHeaderSize, packet + length);
  return true;
}

}  // namespace zk
