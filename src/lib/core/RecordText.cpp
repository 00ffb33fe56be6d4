#include "lib/core/RecordText.h"

QString member_text(const jsontext::Json& record, std::initializer_list<const char*> path) {
  const jsontext::Json* node = &record;
  for (const char* key : path) {
    if (!node->is_object()) return {};
    const auto found = node->find(key);
    if (found == node->end()) return {};
    node = &*found;
  }
  return node->is_string() ? QString::fromStdString(node->get<std::string>()) : QString();
}
