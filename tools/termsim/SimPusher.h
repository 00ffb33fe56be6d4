#pragma once
// The simulated terminal in push mode: instead of listening on 4370 it connects out to a push
// receiver (--push-to HOST:PORT), as terminals with newer firmware do. It shakes hands, uploads
// its punches in batches (and each new one as it is made), polls for commands every second,
// answers data queries by uploading that range again, and after a failed upload waits and sends
// the same batch again. One JSON line per exchange on stdout.
#include <string>

#include "SimClock.h"
#include "SimLog.h"
#include "SimOptions.h"

// Runs until SIGTERM/SIGINT; returns the exit status.
int run_pusher(const SimOptions& options, SimLog& log, const SimClock& clock);
