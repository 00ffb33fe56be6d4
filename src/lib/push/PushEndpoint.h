#pragma once
// Which of the push protocol's requests a path names. Paths are matched without regard to case,
// with a ".aspx" suffix and a trailing "/" taken as absent.
#include <string_view>

namespace push {

enum class PushEndpoint {
  cdata,       // handshake, uploads of tables, remote attendance
  getrequest,  // command poll
  devicecmd,   // command results
  ping,
  registry,  // newer terminals' registration
  push,      // newer terminals' option request
  rtdata,    // newer terminals' time query
  exchange,  // key exchange for encrypted transfer
  other,     // anything else under /iclock/
  outside,   // not a path of the protocol
};

PushEndpoint endpoint_of(std::string_view path);

}  // namespace push
