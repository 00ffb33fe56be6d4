#pragma once
// The benchmark's own network namespace, so that the loopback's byte counters hold only the
// traffic between this process and the simulators it starts: the bytes on the wire, TCP and IP
// headers included. Entered at start-up, before any thread.
#include <cstdint>
#include <optional>

// Enters a new user and network namespace with its loopback up; false where the system does not
// allow it (the benchmarks then run in the shared network, without wire counts).
bool enter_own_network();

// Bytes received on the loopback so far (each packet on it is sent and received once); nullopt
// outside an own namespace.
std::optional<std::uint64_t> loopback_bytes();
