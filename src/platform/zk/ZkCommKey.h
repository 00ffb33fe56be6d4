#pragma once
// Scrambling of the communication key for the authentication request, and its check on the
// terminal side.
#include <array>
#include <cstdint>

namespace zk {

// The 4 data bytes of the authentication request for `key` in session `session`; `salt` is
// free (it travels in the packet).
std::array<std::uint8_t, 4> scramble_comm_key(std::uint32_t key, std::uint16_t session, std::uint8_t salt = 0x32);
bool comm_key_matches(std::uint32_t key, std::uint16_t session, const std::uint8_t* received);

}  // namespace zk
