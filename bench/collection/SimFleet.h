#pragma once
// Simulated terminals for the collection benchmarks: N children of zorvik-termsim on
// 127.0.41.1 ... port 4370, each with 100,000 punches of the same 2,000 users over the same 25 days
// (2 a day, its own seed and serial), stopped by their pids when the fleet goes.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "SimChild.h"

class SimFleet {
 public:
  // `extra`: further switches for every simulator (such as "--delay-ms", "10").
  explicit SimFleet(int terminals, const std::vector<std::string>& extra = {});
  const std::vector<std::string>& addresses() const { return addresses_; }
  // The pause between reply frames the simulators were started with; -1 when the simulator has no
  // such switch (the log then comes back to back).
  int frame_gap_ms() const { return frame_gap_ms_; }

 private:
  std::vector<std::unique_ptr<SimChild>> children_;
  std::vector<std::string> addresses_;
  int frame_gap_ms_ = -1;
};

// The highest resident memory of this process so far, in MB.
double peak_rss_mb();
