#pragma once
// The one check of a server base URL the operator types (the login window's server line, the
// settings page's Server tab): an http(s) URL with a host, plain http only to this computer,
// nothing the request routes could not be appended to. A missing trailing "/" is added.
#include <string>
#include <string_view>

struct ServerUrlCheck {
  bool accepted = false;
  std::string url;  // the base URL to store (accepted only): trimmed, ending in "/"
  std::string why;  // why the text was refused, in the operator's words ("" when accepted)
};

ServerUrlCheck check_server_url(std::string_view text);
