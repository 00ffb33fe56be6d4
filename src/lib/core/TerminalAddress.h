#pragma once
// One piece of the address list read as a terminal's address: an IPv4 address or a host name,
// each with an optional ":PORT".
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

inline constexpr std::uint16_t kTerminalPort = 4370;

struct TerminalAddress {
  // What is looked up and echoed: a dotted IPv4 address in plain decimal (leading zeros of an
  // octet dropped, so that no lower layer reads it as octal), or the host name as listed.
  std::string host;
  std::uint16_t port = kTerminalPort;
  bool port_given = false;  // the piece named its port (":PORT")
  // The piece exactly as listed: the terminal's key in marks, journal, lines and pages.
  std::string piece;

  bool is_numeric() const;
  // One text for every piece that names the same terminal: the host alone on port 4370
  // ("127.0.0.2", "127.0.0.2:4370" and "127.0.0.02" give "127.0.0.2"), else "host:port".
  std::string endpoint() const;
};

// Reads one piece: `ADDR`, `ADDR:PORT`, `NAME` or `NAME:PORT`, port 1-65535 in plain decimal.
// Nothing is trimmed. A piece that is none of these gives nullopt and, when `why` is given, the
// fault in words ("port 70000 is above 65535").
std::optional<TerminalAddress> parse_terminal_address(std::string_view piece, std::string* why = nullptr);

// The port of `port_text` in plain decimal, 1-65535, or nullopt.
std::optional<std::uint16_t> parse_terminal_port(std::string_view port_text);
