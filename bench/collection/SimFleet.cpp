#include "SimFleet.h"

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>

namespace {

const std::string kSimulator = ZORVIK_BIN_DIR "/zorvik-termsim";

bool simulator_paces_frames() {
  FILE* help = ::popen((kSimulator + " --help 2>&1").c_str(), "r");
  if (!help) return false;
  std::string text;
  char buffer[4096];
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, help)) > 0;) text.append(buffer, got);
  ::pclose(help);
  return text.find("--frame-gap-ms") != std::string::npos;
}

}  // namespace

SimFleet::SimFleet(int terminals, const std::vector<std::string>& extra) {
  // Log data as fast as the link goes (the client's cost, not a terminal's pace); ZORVIK_FRAME_GAP_MS
  // chooses the pause between frames where the simulator offers it (default 2 ms). Both are
  // printed with the figures (sim_records_per_s 0: full speed).
  if (simulator_paces_frames()) {
    const char* chosen = std::getenv("ZORVIK_FRAME_GAP_MS");
    frame_gap_ms_ = chosen ? std::atoi(chosen) : 2;
  }
  for (int i = 1; i <= terminals; ++i) {
    const std::string address = "127.0.41." + std::to_string(i);
    std::vector<std::string> arguments = {"--listen",   address,
                                          "--port",     "4370",
                                          "--serial",   "BENCH-" + std::to_string(i),
                                          "--generate", "2000,25,2," + std::to_string(6 + i)};
    if (frame_gap_ms_ >= 0)
      arguments.insert(arguments.end(), {"--full-speed", "--frame-gap-ms", std::to_string(frame_gap_ms_)});
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    children_.push_back(std::make_unique<SimChild>(kSimulator, arguments));
    addresses_.push_back(address);
  }
}

double peak_rss_mb() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}
