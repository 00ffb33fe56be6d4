/*
 * Checks a typed address list in two independent ways: as a whole against the size bounds, and
 * piece by piece against the terminal address parser. A piece the parser rejects goes through
 * problem_of, which tries specific faults in order and falls back on the parser's own words.
 */
#include "lib/core/AddressListCheck.h"

#include <algorithm>

#include "lib/core/TerminalAddress.h"
#include "lib/helpers/Helpers.h"
#include "platform/zk/ZkReasons.h"

namespace {

std::string quoted(const std::string& piece) { return "'" + piece + "'"; }

// The fault of a piece that is no terminal's address, in the words an operator fixes it by.
std::string problem_of(const std::string& piece, const std::string& parser_says) {
  // The order matters: the empty, line break and separator cases come first, so their messages win
  // over the ones about spaces.
  if (piece.empty()) return "an empty piece (two '=' together, or one at the start or the end)";
  if (piece.find_first_of("\r\n") != std::string::npos) {
    return quoted(piece) + " spans several lines: put '=' between addresses, not line breaks";
  }
  if (piece.find_first_of(",;") != std::string::npos) {
    return quoted(piece) + " holds ',' or ';': addresses are separated by '='";
  }
  const auto first = piece.find_first_not_of(" \t");
  const auto last = piece.find_last_not_of(" \t");
  // Must precede the trimming below, which needs both positions to be real indexes rather than
  // npos.
  if (first == std::string::npos) return quoted(piece) + " is only spaces";
  if (first != 0 || last != piece.size() - 1) {
    if (parse_terminal_address(piece.substr(first, last - first + 1))) return quoted(piece) + " has spaces around it";
  }
  if (piece.find_first_of(" \t") != std::string::npos) {
    return quoted(piece) + " holds spaces: addresses are separated by '='";
  }
  return parser_says;
}

}  // namespace

std::vector<std::string> address_list_problems(const std::string& ips) {
  std::vector<std::string> problems;
  for (const std::string& piece : split_ips(ips)) {
    std::string why;
    if (parse_terminal_address(piece, &why)) continue;
    problems.push_back(problem_of(piece, why));
  }
  return problems;
}

std::string address_list_refusal(const std::string& ips) {
  // Tested before splitting, so an oversized text is never cut into pieces; exactly 65,536 bytes
  // still pass.
  if (ips.size() > kLongestAddressList) {
    return "The address list is " + zk::reason::with_thousands(ips.size()) + " bytes long; at most " +
           zk::reason::with_thousands(kLongestAddressList) + " bytes (64 KB) are taken";
  }
  const std::vector<std::string> pieces = split_ips(ips);
  // Empty pieces do not count towards the limit, but a repeated address counts each time.
  const auto listed = static_cast<std::size_t>(
      std::count_if(pieces.begin(), pieces.end(), [](const std::string& piece) { return !piece.empty(); }));
  if (listed > kMostListedAddresses) {
    return "The address list holds " + zk::reason::with_thousands(listed) + " addresses; at most " +
           zk::reason::with_thousands(kMostListedAddresses) + " are taken";
  }
  return "";
}
