#pragma once
// Changing the server the client talks to (config.base_url), from either window: the typed text
// is checked first (lib/core/ServerUrlCheck) and stored only when accepted.
#include <string>
#include <string_view>

#include "lib/core/EventLog.h"
#include "lib/core/ServerUrlCheck.h"

// What the login window shows of the stored record: the server and the terminal list stored
// now, each "" when the record cannot be read or holds none.
struct LoginSettings {
  std::string server_url;
  std::string address_list;
};
LoginSettings stored_login_settings();

// Checks `typed` and stores the base URL it gives. Refused, or when the record could not be
// changed, nothing is stored and `why` says why. A change is written to `log`.
ServerUrlCheck store_server_url(std::string_view typed, const LogFunction& log);
