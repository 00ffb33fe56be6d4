/*
 * Moves push settings between the stored JSON record and PushSettings. Reading starts from the
 * struct's defaults and overwrites a field only when the member has the expected kind, so a
 * missing or odd member costs that one setting and not the rest. Writing builds a new object and
 * puts it in place of the old one, so members that PushSettings has no field for are lost.
 */
#include "lib/push/PushSettings.h"

#include <algorithm>

namespace push {

namespace {

// Keeps the first appearance of each text, in order: ["A", 5, "A", "B"] gives A, B.
std::vector<std::string> texts_of(const jsontext::Json& push, const char* member) {
  std::vector<std::string> texts;
  const auto found = push.find(member);
  if (found == push.end() || !found->is_array()) return texts;
  for (const jsontext::Json& entry : *found)
    if (entry.is_string() && std::find(texts.begin(), texts.end(), entry.get<std::string>()) == texts.end())
      texts.push_back(entry.get<std::string>());
  return texts;
}

std::string text_member(const jsontext::Json& object, const char* member) {
  const auto found = object.find(member);
  return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

}  // namespace

PushSettings read_push_settings(const jsontext::Json& record) {
  PushSettings settings;
  if (!record.is_object()) return settings;
  const auto config = record.find("config");
  if (config == record.end() || !config->is_object()) return settings;
  const auto found = config->find("push");
  if (found == config->end() || !found->is_object()) return settings;
  const jsontext::Json& push = *found;
  if (const auto enabled = push.find("enabled"); enabled != push.end() && enabled->is_boolean())
    settings.enabled = enabled->get<bool>();
  if (const auto port = push.find("port"); port != push.end() && port->is_number_integer()) {
    const auto value = port->get<long long>();
    // The range is tested on the wide value, before narrowing: 70000 cast straight to 16 bits
    // would pass as port 4464. A value outside it, such as 0, leaves the default in place.
    if (value >= 1 && value <= 65535) settings.port = static_cast<std::uint16_t>(value);
  }
  settings.accepted = texts_of(push, "accepted");
  settings.refused = texts_of(push, "refused");
  if (const auto stamps = push.find("stamps"); stamps != push.end() && stamps->is_object()) {
    for (const auto& [serial, cursor] : stamps->items()) {
      if (!cursor.is_object()) continue;
      settings.cursors[serial] = {text_member(cursor, "ATTLOG"), text_member(cursor, "contact")};
    }
  }
  return settings;
}

void write_push_settings(jsontext::Json& record, const PushSettings& settings) {
  jsontext::Json push = jsontext::Json::object();
  push["enabled"] = settings.enabled;
  push["port"] = settings.port;
  push["accepted"] = settings.accepted;
  push["refused"] = settings.refused;
  jsontext::Json stamps = jsontext::Json::object();
  for (const auto& [serial, cursor] : settings.cursors) {
    // Reading takes cursors of every serial, so this is where those of serials no longer accepted
    // drop out.
    if (std::find(settings.accepted.begin(), settings.accepted.end(), serial) == settings.accepted.end()) continue;
    jsontext::Json entry = jsontext::Json::object();
    // An empty text is left out, and text_member turns the absent member back into "" on reading.
    if (!cursor.attendance_stamp.empty()) entry["ATTLOG"] = cursor.attendance_stamp;
    if (!cursor.last_contact.empty()) entry["contact"] = cursor.last_contact;
    stamps[serial] = entry;
  }
  push["stamps"] = stamps;
  // at() throws when config is missing, where [] would create it.
  record.at("config")["push"] = push;
}

}  // namespace push
