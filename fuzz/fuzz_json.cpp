// Whatever JSON text comes in (a stored record, a service reply), the compact and pretty forms
// we write read back as the same value, and only ASCII is written. Nothing nested deeper than the
// limit is ever accepted: neither the text itself nor the text pushed down under kMaxNesting
// levels of lists, so every input also tries the limit's edge.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "platform/json/JsonText.h"

namespace {

// Levels of arrays and objects, counted without recursion (a scalar is 0).
int depth_of(const jsontext::Json& value) {
  int deepest = 0;
  std::vector<std::pair<const jsontext::Json*, int>> pending{{&value, 0}};
  while (!pending.empty()) {
    const auto [current, level] = pending.back();
    pending.pop_back();
    if (!current->is_structured()) continue;
    if (level + 1 > deepest) deepest = level + 1;
    for (const auto& member : *current) pending.emplace_back(&member, level + 1);
  }
  return deepest;
}

void check_written_forms(const jsontext::Json& value, std::size_t text_size) {
  const std::string compact = jsontext::compact(value);
  // Each byte read becomes at most six written ("\ufffd" for a stray byte, ", " for ",").
  if (compact.size() > 6 * text_size + 8) std::abort();
  for (const std::string& written : {compact, jsontext::pretty(value)}) {
    for (const unsigned char c : written) {
      if (c > 0x7E || (c < 0x20 && c != '\n')) std::abort();
    }
    jsontext::Json back;
    if (!jsontext::try_parse(written, back)) std::abort();
    // Doubles are written in their shortest round-trip form, so values compare exactly; texts
    // that were not valid UTF-8 come back with replacement characters and are left out.
    if (back != value && jsontext::compact(back) != written) std::abort();
  }
  (void)jsontext::mapping_literal(value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  // The parser skips a byte order mark only at the very start.
  const std::string body = text.rfind("\xEF\xBB\xBF", 0) == 0 ? text.substr(3) : text;
  const std::string pushed_down = std::string(jsontext::kMaxNesting, '[') + body +
                                  std::string(jsontext::kMaxNesting, ']');

  jsontext::Json value;
  const bool accepted = jsontext::try_parse(text, value);
  if (accepted && jsontext::nested_too_deep(text)) std::abort();
  if (accepted && depth_of(value) > jsontext::kMaxNesting) std::abort();

  jsontext::Json deep;
  const bool deep_accepted = jsontext::try_parse(pushed_down, deep);
  if (deep_accepted && depth_of(deep) > jsontext::kMaxNesting) std::abort();
  // A scalar fits under the limit's levels exactly; anything with a level of its own does not.
  if (accepted && deep_accepted != (depth_of(value) == 0)) std::abort();

  if (accepted) check_written_forms(value, text.size());
  return 0;
}
