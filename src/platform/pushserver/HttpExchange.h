#pragma once
// One request a terminal made of the listener and the answer it gets, as plain values: the HTTP
// library stays inside this folder, and the protocol logic is driven by tests without sockets.
#include <map>
#include <string>

namespace pushserver {

struct HttpExchange {
  std::string method;                        // "GET", "POST", ...
  std::string path;                          // as sent, without the query
  std::map<std::string, std::string> query;  // the first value of each parameter, names as sent
  std::string body;                          // the bytes as received
  std::string peer;                          // the terminal's address as the socket saw it
};

struct HttpAnswer {
  int status = 200;
  std::string body;  // plain text
};

}  // namespace pushserver
