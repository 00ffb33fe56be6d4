#include "lib/core/Clock.h"

#include <atomic>

namespace {
std::atomic<NowSource> now_source{nullptr};
}

QDateTime now_local() {
  // Loaded once, so the null test and the call see the same pointer even if another thread
  // replaces it.
  const NowSource source = now_source.load();
  return source ? source() : QDateTime::currentDateTime();
}

void set_now_source_for_tests(NowSource source) { now_source.store(source); }
