#pragma once
// Command and reply codes of the terminal protocol.
#include <cstdint>

namespace zk::code {

// Requests.
constexpr std::uint16_t kConnect = 1000;
constexpr std::uint16_t kExit = 1001;
constexpr std::uint16_t kEnableDevice = 1002;
constexpr std::uint16_t kDisableDevice = 1003;
constexpr std::uint16_t kAuth = 1102;
constexpr std::uint16_t kGetVersion = 1100;
constexpr std::uint16_t kOptionsRead = 11;
constexpr std::uint16_t kOptionsWrite = 12;
constexpr std::uint16_t kGetFreeSizes = 50;
constexpr std::uint16_t kGetTime = 201;
constexpr std::uint16_t kQueryBuffer = 1503;  // prepare a table for chunked reading
constexpr std::uint16_t kReadBuffer = 1504;   // one chunk of the prepared table
constexpr std::uint16_t kFreeBuffer = 1502;
constexpr std::uint16_t kAttendanceTable = 13;  // data type inside the query
constexpr std::uint16_t kUserTable = 9;
constexpr std::uint8_t kUserTableCode = 5;

// Replies.
constexpr std::uint16_t kAckOk = 2000;
constexpr std::uint16_t kAckError = 2001;
constexpr std::uint16_t kAckUnauth = 2005;
// The answer to CONNECT of firmware that speaks only its encrypted ("secure") protocol.
constexpr std::uint16_t kSecureFirmware = 6001;
constexpr std::uint16_t kAckUnknown = 65535;
constexpr std::uint16_t kPrepareData = 1500;
constexpr std::uint16_t kData = 1501;
constexpr std::uint16_t kRealTimeEvent = 500;

}  // namespace zk::code
