// journal_writer PATH FIRST_BATCH: adds crash_batch(FIRST_BATCH), crash_batch(FIRST_BATCH + 1), ...
// to the journal at PATH until it is killed, printing each batch's number once add() returned.
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "CrashBatches.h"
#include "lib/journal/PunchJournal.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: journal_writer PATH FIRST_BATCH\n");
    return 2;
  }
  try {
    std::string notice;
    auto journal = journal::PunchJournal::open(argv[1], &notice);
    if (!notice.empty()) std::fprintf(stderr, "%s\n", notice.c_str());
    for (long batch = std::atol(argv[2]);; ++batch) {
      journal->add(crash_batch(batch));
      std::printf("%ld\n", batch);
      std::fflush(stdout);
    }
  } catch (const std::exception& error) {
    std::fprintf(stderr, "journal_writer: %s\n", error.what());
    return 1;
  }
}
