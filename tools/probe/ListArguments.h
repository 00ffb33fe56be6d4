#pragma once
// "LIST [--comm-key N]": an address list joined by "=" and an optional communication key.
#include <map>
#include <optional>
#include <set>
#include <string>

#include "ProbeCommands.h"

struct ListArguments {
  std::string ips;
  int comm_key = 0;
  std::map<std::string, std::string> options;  // further "--name VALUE" pairs the command allows
};

// nullopt when LIST is missing or doubled, or the key is absent, not a decimal, negative or
// too large.
// `allowed` names the further options, each taking one value, at most once.
std::optional<ListArguments> parse_list_arguments(const Arguments& arguments,
                                                  const std::set<std::string>& allowed = {});
