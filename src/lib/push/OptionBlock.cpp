/*
 * Builds the plain-text replies for a terminal's set-up requests, one key per line except in the
 * time reply. The functions keep no state: each reply depends only on its arguments and the
 * constants in the header. Both option replies write the zone through zone_text, while time_reply
 * uses a signed hour-and-minute form.
 */
#include "lib/push/OptionBlock.h"

#include <QDateTime>
#include <QTimeZone>

#include <cstdio>
#include <cstdlib>

namespace push {

namespace {

std::string common_keys(const HandshakeChoice& choice) {
  return "ErrorDelay=" + std::to_string(kErrorDelayS) + "\nDelay=" + std::to_string(kPollDelayS) +
         "\nTransTimes=00:00;14:05\nTransInterval=1\nTransFlag=TransData AttLog\nTimeZone=" +
         zone_text(choice.utc_offset_minutes) + "\nRealtime=1\nEncrypt=None\n";
}

}  // namespace

// An offset of -300 gives "-5" and 330 gives "330", because 330 leaves 30 after division by 60.
std::string zone_text(int utc_offset_minutes) {
  if (utc_offset_minutes % 60 == 0) return std::to_string(utc_offset_minutes / 60);
  return std::to_string(utc_offset_minutes);
}

std::string handshake_reply(const HandshakeChoice& choice) {
  const std::string stamp = choice.attendance_stamp.empty() ? "None" : choice.attendance_stamp;
  return "GET OPTION FROM: " + choice.serial + "\nATTLOGStamp=" + stamp + "\nOPERLOGStamp=9999\nATTPHOTOStamp=None\n" +
         common_keys(choice) + "ServerVer=" + kServerPushVersion + "\nPushProtVer=" + kServerPushVersion + "\n";
}

std::string registry_reply(const std::string& serial) { return "RegistryCode=" + serial + "\n"; }

// The session id is the terminal's serial, so it is the same at each registration. The attendance
// stamp in `choice` isn't used here.
std::string newer_options_reply(const HandshakeChoice& choice) {
  return "ServerVersion=3.1.2\nServerName=Zorvik\nPushProtVer=3.1.2\nErrorDelay=" + std::to_string(kErrorDelayS) +
         "\nRequestDelay=" + std::to_string(kPollDelayS) + "\nTransTimes=00:00;14:05\nTransInterval=1\n" +
         "TransTables=User Transaction\nRealtime=1\nTimeZone=" + zone_text(choice.utc_offset_minutes) +
         "\nSessionID=" + choice.serial + "\nTimeoutSec=10\n";
}

std::string time_reply(long long utc_seconds_since_epoch, int utc_offset_minutes) {
  const QDateTime utc = QDateTime::fromSecsSinceEpoch(utc_seconds_since_epoch, QTimeZone::utc());
  const QDate date = utc.date();
  const QTime time = utc.time();
  // The terminals' calendar: every month 31 days, every year 12 such months, from 2000.
  const long long packed = ((static_cast<long long>(date.year() - 2000) * 12 + (date.month() - 1)) * 31 +
                            (date.day() - 1)) *
                               86400 +
                           time.hour() * 3600 + time.minute() * 60 + time.second();
  char zone[16];
  // The sign is written apart from the absolute value, so -330 becomes "-0530". The offset is only
  // reported; DateTime stays in UTC.
  std::snprintf(zone, sizeof zone, "%c%02d%02d", utc_offset_minutes < 0 ? '-' : '+', std::abs(utc_offset_minutes) / 60,
                std::abs(utc_offset_minutes) % 60);
  return "DateTime=" + std::to_string(packed) + ",ServerTZ=" + zone + "\n";
}

}  // namespace push
