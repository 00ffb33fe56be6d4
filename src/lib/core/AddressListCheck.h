#pragma once
// Which pieces of a typed address list will never find a terminal, named for the operator, and
// the bounds of a list the client takes at all.
#include <cstddef>
#include <string>
#include <vector>

inline constexpr std::size_t kMostListedAddresses = 1000;
inline constexpr std::size_t kLongestAddressList = 64 * 1024;  // bytes

// One line per piece of `ips` (split on "=" as the sweep splits it) that is not a terminal's
// address (an IPv4 address or a host name, each with an optional ":PORT"), saying what is wrong
// with it ("' 127.0.0.2' has spaces around it"). Empty when every piece can be a terminal's
// address.
std::vector<std::string> address_list_problems(const std::string& ips);

// Why the list is refused whole: more than kMostListedAddresses addresses, or more than
// kLongestAddressList bytes. Empty when the list is within both bounds.
std::string address_list_refusal(const std::string& ips);
