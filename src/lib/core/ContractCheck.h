#pragma once
// Checks of a function's contract (called on the wrong thread, without the lock it needs, ...).
// A broken contract is a fault in the program, never the operator's doing. In strict mode the
// process stops at the check, naming it, so that the test that broke it fails; otherwise it is
// logged and the client goes on as best it can. Strict mode is on when the environment holds
// ZORVIK_STRICT_CONTRACTS=1 (every test run sets it) and in a build with assertions.

// Logs "`entry`: `what`"; in strict mode stops the process with that message.
void contract_broken(const char* entry, const char* what);

inline void check_contract(bool holds, const char* entry, const char* what) {
  if (!holds) contract_broken(entry, what);
}

// Read once, at the first check.
bool strict_contracts();
