#pragma once
// Serves one accepted TCP connection until the session ends, the peer goes, or the first frame
// does not come in time; then closes it. Runs on a thread of its own.
#include "SimSession.h"
#include "SimSockets.h"

void serve_tcp_connection(SimSocket socket, const SimTerminal& terminal);
