#pragma once
// The probe's subcommands. Each gets its parsed request and returns the exit status.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "lib/zklib/TerminalSessions.h"
#include "lib/zklib/ZkLib.h"

inline constexpr int kExitRan = 0;
inline constexpr int kExitFailed = 1;        // the ICMP facility is unusable, or a terminal could not be read
inline constexpr int kExitBadArguments = 2;  // the caller prints the usage lines

// "LIST [--comm-key N] [further options]" after the subcommand's name.
struct ProbeRequest {
  std::string ips;  // an address list joined by "="
  int comm_key = 0;
  std::map<std::string, std::string> options;  // further "--name VALUE" pairs the command allows
  // The process's terminal sessions: every command of one run shares them.
  std::shared_ptr<TerminalSessions> sessions;
};

// The sweep of a list's pieces, each host name looked up once, and the terminals the probe reads
// them with: every piece is tried, the sweep's answer and the lookup go along.
ZkLib swept_terminals(const ProbeRequest& request, const std::vector<std::string>& pieces);

// One JSON object per line for every listed terminal, in list order.
int run_devices(const ProbeRequest& request);
// One JSON object per punch, terminal by terminal in list order; the reason on stderr for each
// listed terminal that could not be read.
int run_punches(const ProbeRequest& request);
// The upload body the attendance worker builds for those terminals, as one compact JSON object.
int run_payload(const ProbeRequest& request);
