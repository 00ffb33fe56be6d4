#pragma once
// Windows: Winsock started once for the whole process, before the first socket or name lookup.
// Windows only; link ws2_32.
#include <stdexcept>
#include <string>

namespace winsock {

class Unavailable : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Starts Winsock 2.2 at the first call (from any thread) and keeps it for the life of the
// process; later calls return at once. Throws Unavailable when the system refuses.
void ensure_started();

// The system's text for a Winsock or Windows error code in UTF-8, without the trailing line break.
std::string error_text(int code);

}  // namespace winsock
