#include "lib/core/AddressListCheck.h"

#include <algorithm>
#include <cctype>

#include "lib/helpers/Helpers.h"

namespace {

bool is_ipv4(const std::string& text) {
  int parts = 0;
  std::size_t start = 0;
  while (true) {
    const auto dot = text.find('.', start);
    const std::string part = text.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
    if (part.empty() || part.size() > 3 || !std::all_of(part.begin(), part.end(), ::isdigit)) return false;
    if (std::stoi(part) > 255) return false;
    ++parts;
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  return parts == 4;
}

// Labels of letters, digits and inner '-', joined by '.'; not all digits (that would be a
// mistyped IPv4 address).
bool is_host_name(const std::string& text) {
  if (text.empty() || text.size() > 253) return false;
  bool all_digits_and_dots = true;
  std::size_t start = 0;
  while (true) {
    const auto dot = text.find('.', start);
    const std::string label = text.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
    if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') return false;
    for (const unsigned char c : label) {
      if (!std::isalnum(c) && c != '-') return false;
      if (!std::isdigit(c)) all_digits_and_dots = false;
    }
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  return !all_digits_and_dots;
}

std::string quoted(const std::string& piece) { return "'" + piece + "'"; }

std::string problem_of(const std::string& piece) {
  if (piece.empty()) return "an empty piece (two '=' together, or one at the start or the end)";
  if (piece.find_first_of("\r\n") != std::string::npos) {
    return quoted(piece) + " spans several lines: put '=' between addresses, not line breaks";
  }
  if (piece.find_first_of(",;") != std::string::npos) {
    return quoted(piece) + " holds ',' or ';': addresses are separated by '='";
  }
  const auto first = piece.find_first_not_of(" \t");
  const auto last = piece.find_last_not_of(" \t");
  if (first == std::string::npos) return quoted(piece) + " is only spaces";
  if (first != 0 || last != piece.size() - 1) {
    const std::string inner = piece.substr(first, last - first + 1);
    if (is_ipv4(inner) || is_host_name(inner)) return quoted(piece) + " has spaces around it";
  }
  if (piece.find_first_of(" \t") != std::string::npos) {
    return quoted(piece) + " holds spaces: addresses are separated by '='";
  }
  return quoted(piece) + " is not an IP address or a host name";
}

}  // namespace

std::vector<std::string> address_list_problems(const std::string& ips) {
  std::vector<std::string> problems;
  for (const std::string& piece : split_ips(ips)) {
    if (is_ipv4(piece) || is_host_name(piece)) continue;
    problems.push_back(problem_of(piece));
  }
  return problems;
}
