/*
 * Turns one listed piece into a host and port, or into a refusal with its reason.
 * parse_terminal_address cuts the piece at the first ':', has parse_terminal_port judge what
 * follows, then sends the host down one of two paths: text of digits and dots must pass
 * plain_ipv4, all other text is_host_name. The helpers hold no state and report a refusal through
 * their return value, with the words for it in `why`.
 */
#include "lib/core/TerminalAddress.h"

#include <vector>

namespace {

constexpr std::size_t kLongestHostName = 253;
// Both limits count characters without the dots around a label; they are the DNS limits for names.
constexpr std::size_t kLongestLabel = 63;
// A host name, ':' and five digits.
constexpr std::size_t kLongestPiece = kLongestHostName + 6;

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

std::string quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

// Keeps empty parts, which the callers rely on to refuse stray dots: "a..b" gives "a", "", "b",
// and "a." gives "a", "". The views point into `text`, so they must not outlive it.
std::vector<std::string_view> split_on_dots(std::string_view text) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = text.find('.', start);
    parts.push_back(text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (dot == std::string_view::npos) return parts;
    start = dot + 1;
  }
}

// True for an empty text as well, so callers rule that out themselves.
bool only_digits_and_dots(std::string_view text) {
  for (const char c : text) {
    if (!is_ascii_digit(c) && c != '.') return false;
  }
  return true;
}

// Four decimal octets 0-255 (one to three digits each), written back without leading zeros.
std::optional<std::string> plain_ipv4(std::string_view text, std::string& why) {
  const std::vector<std::string_view> octets = split_on_dots(text);
  if (octets.size() != 4) {
    why = quoted(text) + " is not an IP address: four numbers 0-255 joined by '.'";
    return std::nullopt;
  }
  std::string plain;
  for (const std::string_view octet : octets) {
    if (octet.empty() || octet.size() > 3) {
      why = quoted(text) + " is not an IP address: four numbers 0-255 joined by '.'";
      return std::nullopt;
    }
    int value = 0;
    // Relies on the caller having let through digits and dots only; three digits at most keep the
    // value within 999. "02" gives 2, written back as "2".
    for (const char c : octet) value = value * 10 + (c - '0');
    if (value > 255) {
      why = quoted(text) + " is not an IP address: " + std::string(octet) + " is above 255";
      return std::nullopt;
    }
    if (!plain.empty()) plain += '.';
    plain += std::to_string(value);
  }
  return plain;
}

bool is_host_name(std::string_view text, std::string& why) {
  const auto refuse = [&] {
    why = quoted(text) + " is not an IP address or a host name";
    return false;
  };
  if (text.size() > kLongestHostName) return refuse();
  for (const std::string_view label : split_on_dots(text)) {
    // The empty test comes first because front() and back() need a character.
    if (label.empty() || label.size() > kLongestLabel || label.front() == '-' || label.back() == '-') return refuse();
    for (const char c : label) {
      if (!is_ascii_letter(c) && !is_ascii_digit(c) && c != '-') return refuse();
    }
  }
  return true;
}

}  // namespace

bool TerminalAddress::is_numeric() const { return !host.empty() && only_digits_and_dots(host); }

std::string TerminalAddress::endpoint() const {
  return port == kTerminalPort ? host : host + ":" + std::to_string(port);
}

std::optional<std::uint16_t> parse_terminal_port(std::string_view port_text) {
  // Five digits at most keep the sum within 99999, so it cannot overflow. Refusing a leading '0'
  // rules out port 0 as well as forms such as "080".
  if (port_text.empty() || port_text.size() > 5 || port_text.front() == '0') return std::nullopt;
  unsigned value = 0;
  for (const char c : port_text) {
    if (!is_ascii_digit(c)) return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  if (value > 65535) return std::nullopt;
  return static_cast<std::uint16_t>(value);
}

std::optional<TerminalAddress> parse_terminal_address(std::string_view piece, std::string* why) {
  std::string fault;
  const auto refuse = [&](std::string text) -> std::optional<TerminalAddress> {
    if (why) *why = std::move(text);
    return std::nullopt;
  };
  if (piece.empty()) return refuse("an empty piece");
  // Tested before any message quotes the piece, so an overlong text is reported by its length
  // alone. The limit is 253 + 6 = 259 characters.
  if (piece.size() > kLongestPiece)
    return refuse("a piece of " + std::to_string(piece.size()) + " characters is too long for an address");

  TerminalAddress address;
  address.piece = std::string(piece);
  std::string_view host = piece;
  const std::size_t colon = piece.find(':');
  if (colon != std::string_view::npos) {
    host = piece.substr(0, colon);
    const std::string_view port_text = piece.substr(colon + 1);
    // An IPv6 text ends here too: "::1" is cut at its first ':' and leaves ":1" as the port.
    if (port_text.find(':') != std::string_view::npos) return refuse(quoted(piece) + " holds more than one ':'");
    if (port_text.empty()) return refuse(quoted(piece) + " has no port after ':'");
    const auto port = parse_terminal_port(port_text);
    if (!port) {
      return refuse(quoted(piece) + ": the port must be a number from 1 to 65535 without leading zeros, not " +
                    quoted(port_text));
    }
    address.port = *port;
    address.port_given = true;
  }
  if (host.empty()) return refuse(quoted(piece) + " has no address before ':'");

  // Digits and dots are never retried as a host name, so "10.0.0" is refused for having three
  // octets.
  if (only_digits_and_dots(host)) {
    auto plain = plain_ipv4(host, fault);
    if (!plain) return refuse(fault);
    address.host = std::move(*plain);
    return address;
  }
  if (!is_host_name(host, fault)) return refuse(fault);
  address.host = std::string(host);
  return address;
}
