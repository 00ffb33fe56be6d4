#pragma once
// The probe's subcommands. Each gets the arguments after its name and returns the exit status.
#include <string>
#include <vector>

inline constexpr int kExitRan = 0;
inline constexpr int kExitFailed = 1;        // the ICMP facility is unusable, or a terminal failed
inline constexpr int kExitBadArguments = 2;  // the caller prints the usage lines

using Arguments = std::vector<std::string>;

// One JSON object per line for every address that answered the sweep, in sweep order.
int run_devices(const Arguments& arguments);
// One JSON object per punch, terminal by terminal in sweep order.
int run_punches(const Arguments& arguments);
// The upload body the attendance worker builds for those terminals, as one compact JSON object.
int run_payload(const Arguments& arguments);
