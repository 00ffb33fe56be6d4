// The benchmarks run in a network namespace of their own where the system allows it, so that
// wire counts hold only their own traffic, and with the client's own memory set-up.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "OwnNetwork.h"
#include "lib/core/LargeBuffers.h"

int main(int argc, char** argv) {
  give_large_buffers_back_at_once();
  if (!enter_own_network()) std::fprintf(stderr, "no network namespace of our own: wire bytes are not counted\n");
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
