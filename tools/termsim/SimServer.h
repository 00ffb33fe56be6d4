#pragma once
// Listens, prints the ready line, serves each connection on a thread of its own, and returns
// when SIGTERM or SIGINT arrives.
#include "SimOptions.h"
#include "SimTables.h"

// Returns the process exit status.
int run_server(const SimOptions& options, const SimTables& tables);
