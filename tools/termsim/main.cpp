// A simulated attendance terminal on TCP for tests and benchmarks of the terminal client.
#include <cstdio>
#include <exception>
#include <stdexcept>

#include "SimOptions.h"
#include "SimPunches.h"
#include "SimServer.h"
#include "SimTables.h"

int main(int argc, char** argv) {
  SimOptions options;
  try {
    options = parse_options(argc, argv);
  } catch (const std::invalid_argument& error) {
    std::fprintf(stderr, "zorvik-termsim: %s\n%s", error.what(), kUsage);
    return 2;
  }
  try {
    std::vector<SimPunch> punches;
    if (!options.punches_file.empty()) punches = load_punches(options.punches_file);
    else if (options.generate) punches = generate_punches(*options.generate);
    const SimTables tables = build_tables(punches, options.record_size);
    return run_server(options, tables);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "zorvik-termsim: %s\n", error.what());
    return 1;
  }
}
