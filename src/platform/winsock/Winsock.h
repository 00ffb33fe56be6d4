#pragma once
// Windows: Winsock started once for the whole process, before the first socket or name lookup,
// and the system's texts (error texts, code pages) as UTF-8. Windows only; link ws2_32.
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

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

// Bytes in a Windows code page (54936 is GB18030, 936 GBK) as UTF-8 text, bytes the page cannot
// read as U+FFFD; nullopt when this system has no such code page.
std::optional<std::string> from_code_page(std::string_view bytes, unsigned code_page);

}  // namespace winsock
