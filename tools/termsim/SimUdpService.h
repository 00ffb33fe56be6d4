#pragma once
// The terminal's UDP side: one socket, a session per peer address, requests served one at a
// time in arrival order as the terminal's single loop does. A peer's session ends with EXIT or
// after a minute without a request.
#include "SimSession.h"
#include "SimSockets.h"

// Runs until the process ends; `socket` is a bound UDP socket.
void serve_udp(SimSocket socket, const SimTerminal& terminal);
