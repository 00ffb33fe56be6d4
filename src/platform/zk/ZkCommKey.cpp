/*
 * Mixes a key and a session number into four bytes that either end can compute, so a received
 * answer is checked by repeating the mix rather than by undoing it.
 */
#include "platform/zk/ZkCommKey.h"

namespace zk {
namespace {

std::uint32_t reverse_bits(std::uint32_t value) {
  std::uint32_t result = 0;
  for (int bit = 0; bit < 32; ++bit) {
    result = (result << 1) | (value & 1u);
    value >>= 1;
  }
  return result;
}

// Steps up to the half-word swap; byte 2 of the result is discarded by both sides.
std::array<std::uint8_t, 4> swapped_key(std::uint32_t key, std::uint16_t session) {
  // The sum wraps modulo 2^32.
  const std::uint32_t v = reverse_bits(key) + session;
  const std::uint8_t w0 = static_cast<std::uint8_t>(v) ^ 'Z';
  const std::uint8_t w1 = static_cast<std::uint8_t>(v >> 8) ^ 'K';
  const std::uint8_t w2 = static_cast<std::uint8_t>(v >> 16) ^ 'S';
  const std::uint8_t w3 = static_cast<std::uint8_t>(v >> 24) ^ 'O';
  return {w2, w3, w0, w1};
}

}  // namespace

std::array<std::uint8_t, 4> scramble_comm_key(std::uint32_t key, std::uint16_t session, std::uint8_t salt) {
  const auto x = swapped_key(key, session);
  // With key 0 and session 0 the swapped bytes are 53 4F 5A 4B, and salt 0x32 turns them into 61
  // 7D 32 79.
  return {static_cast<std::uint8_t>(x[0] ^ salt), static_cast<std::uint8_t>(x[1] ^ salt), salt,
          static_cast<std::uint8_t>(x[3] ^ salt)};
}

// `received` must point to at least 4 bytes, and its byte 2 supplies the salt.
bool comm_key_matches(std::uint32_t key, std::uint16_t session, const std::uint8_t* received) {
  const std::uint8_t salt = received[2];
  const auto x = swapped_key(key, session);
  return (received[0] ^ salt) == x[0] && (received[1] ^ salt) == x[1] && (received[3] ^ salt) == x[3];
}

}  // namespace zk
