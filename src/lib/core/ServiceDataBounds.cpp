/*
 * Measures JSON values against the depth and size limits and words what is exceeded. The yes/no
 * check and the report on a stored record share one helper, whose empty text means within bounds,
 * so the two cannot disagree.
 */
#include "lib/core/ServiceDataBounds.h"

#include <algorithm>

int nesting_depth(const jsontext::Json& value) {
  if (!value.is_structured()) return 0;
  int deepest = 0;
  for (const auto& item : value) deepest = std::max(deepest, nesting_depth(item));
  // An empty array or object still counts as one level; {"a": [1]} gives 2.
  return deepest + 1;
}

namespace {

std::string bound_broken(const jsontext::Json& value) {
  // Depth comes first: a value past both limits is reported for its depth and never serialised.
  if (nesting_depth(value) > kMaxServiceDataDepth) {
    return "nested deeper than " + std::to_string(kMaxServiceDataDepth) + " levels";
  }
  if (jsontext::compact(value).size() > kMaxServiceDataBytes) {
    return "larger than " + std::to_string(kMaxServiceDataBytes / 1024) + " KB";
  }
  return {};
}

}  // namespace

bool within_service_data_bounds(const jsontext::Json& value) { return bound_broken(value).empty(); }

std::string stored_members_out_of_bounds(const jsontext::Json& record) {
  std::string found;
  if (!record.is_object()) return found;
  for (const char* member : {"user", "ins"}) {
    const auto it = record.find(member);
    if (it == record.end()) continue;
    const std::string broken = bound_broken(*it);
    if (broken.empty()) continue;
    if (!found.empty()) found += ", ";
    found += std::string(member) + " (" + broken + ")";
  }
  return found;
}
