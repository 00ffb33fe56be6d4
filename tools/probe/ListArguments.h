#pragma once
// "LIST [--comm-key N]": an address list joined by "=" and an optional communication key.
#include <optional>
#include <string>

#include "ProbeCommands.h"

struct ListArguments {
  std::string ips;
  int comm_key = 0;
};

// nullopt when LIST is missing or doubled, or the key is absent, not a decimal, negative or
// too large.
std::optional<ListArguments> parse_list_arguments(const Arguments& arguments);
