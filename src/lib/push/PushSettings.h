#pragma once
// The receiver's members of the stored record, `config.push`:
//   enabled   true when the operator turned the listener on (absent: off)
//   port      the listening port (absent or not 1..65535: 8081)
//   accepted  the serials the operator accepted, texts
//   refused   the serials the operator refused, texts
//   stamps    serial -> {"ATTLOG": the stamp of the last upload stored, "contact": the client's
//             time of the terminal's last contact}, for accepted serials only
// Members of another kind read as absent; entries that are not texts are skipped.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/json/JsonText.h"

namespace push {

inline constexpr std::uint16_t kDefaultPushPort = 8081;

struct TerminalCursor {
  std::string attendance_stamp;  // "" none stored
  std::string last_contact;      // "" none stored
  bool operator==(const TerminalCursor&) const = default;
};

struct PushSettings {
  bool enabled = false;
  std::uint16_t port = kDefaultPushPort;
  std::vector<std::string> accepted;
  std::vector<std::string> refused;
  std::map<std::string, TerminalCursor> cursors;
  bool operator==(const PushSettings&) const = default;
};

PushSettings read_push_settings(const jsontext::Json& record);
// Writes `settings` into record.config.push, replacing what was there; record.config must be an
// object (the JSON library's error otherwise). Cursors of serials not accepted are left out.
void write_push_settings(jsontext::Json& record, const PushSettings& settings);

}  // namespace push
