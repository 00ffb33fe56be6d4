#pragma once
// Which pieces of a typed address list will never find a terminal, named for the operator.
#include <string>
#include <vector>

// One line per piece of `ips` (split on "=" as the sweep splits it) that is neither an IPv4
// address nor a host name, saying what is wrong with it ("' 127.0.0.2' has spaces around it").
// Empty when every piece can be a terminal's address.
std::vector<std::string> address_list_problems(const std::string& ips);
