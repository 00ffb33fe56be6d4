#pragma once
// The texts the receiver answers a terminal's set-up requests with: the option block of the
// handshake, the newer terminals' registration and option replies, and the time reply.
#include <string>

namespace push {

inline constexpr char kServerPushVersion[] = "2.4.1";
inline constexpr int kErrorDelayS = 30;
inline constexpr int kPollDelayS = 10;

struct HandshakeChoice {
  std::string serial;
  std::string attendance_stamp;  // "" asks for every record ("None")
  int utc_offset_minutes = 0;    // the client machine's zone
};

// "GET OPTION FROM: <serial>" and one key per line: stamps, delays, the tables wanted (punches
// only), real-time uploads, no encryption, the receiver's version.
std::string handshake_reply(const HandshakeChoice& choice);
// "RegistryCode=<serial>".
std::string registry_reply(const std::string& serial);
// The option keys newer terminals ask for after registering.
std::string newer_options_reply(const HandshakeChoice& choice);
// "DateTime=<seconds since 2000 on the terminals' packed calendar, UTC>,ServerTZ=+0100".
std::string time_reply(long long utc_seconds_since_epoch, int utc_offset_minutes);
// The zone as the option block writes it: whole hours ("1", "-5"), else minutes ("330").
std::string zone_text(int utc_offset_minutes);

}  // namespace push
