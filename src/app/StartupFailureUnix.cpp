/*
 * Prints the start-up failure to stderr alone, without a message box.
 */
#include <iostream>

#include "StartupFailure.h"

// Returns normally, so the caller must end the process itself.
void tell_startup_failure(const std::string& reason) { std::cerr << "zorvik: " << reason << std::endl; }
