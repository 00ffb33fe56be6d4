#pragma once
// The operator's words for why a terminal could not be used, in one place.
#include <cstddef>
#include <cstdint>
#include <string>

namespace zk::reason {

inline constexpr char kNoEcho[] = "no reply to ping";
inline constexpr char kKeyNeeded[] = "needs a communication key";
inline constexpr char kWrongKey[] = "wrong communication key";
inline constexpr char kSecureFirmware[] = "secure firmware (6001) is not supported";
inline constexpr char kBusy[] = "busy: another program holds the terminal";
inline constexpr char kTimedOut[] = "timed out";
inline constexpr char kClosed[] = "connection closed by the terminal";
inline constexpr char kReset[] = "connection reset by the terminal";
inline constexpr char kEmptyOrRefused[] =
    "the terminal reports 0 records and refuses its log: cannot tell whether it is empty";
inline constexpr char kDatagramsLost[] = "datagrams lost on the way to or from the terminal";
// What the pages show while a terminal prepares its log for the read.
inline constexpr char kPreparingLog[] = "preparing the log";

// "no answer to CONNECT within 5 s: another program may hold the terminal, or a menu is open on it".
std::string no_connect_answer(std::int64_t silence_ms);
// "no answer to the log request within 1 min".
std::string no_log_answer(std::int64_t limit_ms);

// "port 4370 closed".
std::string port_closed(std::uint16_t port);
// 45000 -> "45,000".
std::string with_thousands(std::uint64_t number);
// 5000 -> "5 s", 1500 -> "1.5 s", 600000 -> "10 min", 300 -> "300 ms".
std::string duration_text(std::int64_t milliseconds);
// "stopped after 45,000 of 100,000 records: no data for 5 s"; without a known total
// "stopped after 45,000 records: ...".
std::string stopped_after(std::size_t records_read, std::size_t records_total, const std::string& why);

}  // namespace zk::reason
