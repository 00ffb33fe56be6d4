#pragma once
// A start-up that cannot go on: the reason goes to stderr ("zorvik: ..."), and where stderr is
// read by nobody (a Windows program without a console) also into a message box the operator
// closes before the process ends.
#include <string>

void tell_startup_failure(const std::string& reason);
