#pragma once
// Serves one accepted TCP connection until the session ends, the peer goes, or the first frame
// does not come in time; then closes it. Runs on a thread of its own.
#include "SimSession.h"

void serve_tcp_connection(int fd, const SimTerminal& terminal);
