#pragma once
// Binds the terminal's TCP listener and UDP socket (as chosen), prints the ready line, serves
// each TCP connection on a thread of its own and UDP on one more, adds punches on a timer if
// asked, re-reads the punch file when asked, and returns when asked to stop (SimControl.h).
#include "SimClock.h"
#include "SimLog.h"
#include "SimOptions.h"

// Returns the process exit status.
int run_server(const SimOptions& options, SimLog& log, const SimClock& clock);
