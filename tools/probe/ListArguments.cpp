/*
 * Splits a subcommand's arguments into the address list, the key and the allowed options in one
 * pass, giving up at the first argument that does not fit.
 */
#include "ListArguments.h"

#include <charconv>

namespace {

std::optional<int> parse_comm_key(const std::string& text) {
  int value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  // "12x" stops short of `end` and is refused; a number too large for int sets `error`.
  if (text.empty() || error != std::errc() || stop != end || value < 0) return std::nullopt;
  return value;
}

}  // namespace

std::optional<ListArguments> parse_list_arguments(const Arguments& arguments, const std::set<std::string>& allowed) {
  ListArguments parsed;
  bool have_list = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (argument == "--comm-key") {
      if (i + 1 >= arguments.size()) return std::nullopt;
      const auto key = parse_comm_key(arguments[++i]);
      if (!key) return std::nullopt;
      parsed.comm_key = *key;
    } else if (allowed.count(argument) != 0) {
      if (i + 1 >= arguments.size() || parsed.options.count(argument) != 0) return std::nullopt;
      // The next argument is taken as the value even if it starts with "--".
      parsed.options[argument] = arguments[++i];
    } else if (argument.rfind("--", 0) == 0 || have_list) {
      return std::nullopt;
    } else {
      parsed.ips = argument;
      have_list = true;
    }
  }
  if (!have_list) return std::nullopt;
  return parsed;
}
