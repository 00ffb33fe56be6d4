#pragma once
// The host names of the address list, each looked up once for a cycle: the sweep echoes the
// address found and the terminal client connects to it, so that a name costs one lookup, not one
// for every echo and every connection attempt, and a name server that is slow costs its time once.
#include <functional>
#include <map>
#include <string>
#include <vector>

// Host name -> dotted IPv4 address; "" for a name that was not found.
using HostAddresses = std::map<std::string, std::string>;
using HostLookup = std::function<HostAddresses(const std::vector<std::string>& names)>;

// The machine's lookup: every name side by side (icmp::resolve_all_ipv4).
HostLookup system_host_lookup();

// The distinct host names among the pieces that are terminal addresses, in list order.
std::vector<std::string> host_names_of(const std::vector<std::string>& pieces);

// The pieces as the sweep is given them: a looked-up name replaced by its address (":PORT" kept),
// a name that was not found by "" (nothing to echo); every other piece as it is.
std::vector<std::string> with_host_addresses(const std::vector<std::string>& pieces, const HostAddresses& hosts);

// The sweep of the looked-up pieces, its answer given as the listed pieces: each listed piece
// whose looked-up form answered, in list order. With no names looked up, the sweep of `pieces`.
std::vector<std::string> sweep_listed(
    const std::vector<std::string>& pieces, const HostAddresses& hosts,
    const std::function<std::vector<std::string>(const std::vector<std::string>&)>& sweep);

// "cannot resolve terminal address "gate-1.local"".
std::string unresolved_host_reason(const std::string& name);
