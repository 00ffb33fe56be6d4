#include "lib/core/StoredRecord.h"

#include "lib/zklib/ZkLib.h"
#include "screens/DashboardScreen/PushData/Threds/PunchSummary.h"

using jsontext::Json;

namespace {

// What a member's readers take it to be.
enum class Kind { Text, Integer, Object };

bool is_of(const Json& value, Kind kind) {
  switch (kind) {
    case Kind::Text: return value.is_string();
    case Kind::Integer: return value.is_number_integer();
    case Kind::Object: return value.is_object();
  }
  return false;
}

struct ExpectedMember {
  const char* name;     // as reported
  const char* path[2];  // a second step of nullptr: a member of the record itself
  Kind kind;
};

}  // namespace

const Json* StoredRecord::find(std::initializer_list<const char*> path) const { return find(path.begin(), path.end()); }

const Json* StoredRecord::find(const char* const* first, const char* const* last) const {
  const Json* node = &record_;
  for (; first != last; ++first) {
    const char* key = *first;
    if (!node->is_object()) return nullptr;
    const auto found = node->find(key);
    if (found == node->end()) return nullptr;
    node = &*found;
  }
  return node;
}

std::string StoredRecord::text(std::initializer_list<const char*> path) const {
  const Json* value = find(path);
  return value && value->is_string() ? value->get<std::string>() : std::string();
}

std::string StoredRecord::base_url() const { return text({"config", "base_url"}); }

std::string StoredRecord::address_list() const { return text({"config", "ips"}); }

bool StoredRecord::reset_requested() const { return text({"config", "reset"}) == "yes"; }

int StoredRecord::comm_key() const {
  const Json* key = find({"config", "comm_key"});
  return key && key->is_number_integer() ? key->get<int>() : 0;
}

bool StoredRecord::signed_in() const {
  const Json* user = find({"user"});
  return user && user->is_object() && !user->empty();
}

std::string StoredRecord::watermark_or(const std::string& fallback) const {
  const Json* last_date = find({"config", "last_date"});
  return last_date && last_date->is_string() ? last_date->get<std::string>() : fallback;
}

StoredMarks StoredRecord::marks() const { return stored_marks(record_); }

const Json* StoredRecord::marks_as_stored() const {
  const Json* stored = find({"config", "marks"});
  return stored && stored->is_object() ? stored : nullptr;
}

const Json& StoredRecord::required(std::initializer_list<const char*> path) const {
  const Json* node = &record_;
  for (const char* key : path) node = &node->at(key);
  return *node;
}

std::string StoredRecord::required_text(std::initializer_list<const char*> path) const {
  return required(path).get<std::string>();
}

int comm_key_from(const Json& record) { return StoredRecord(record).comm_key(); }

std::vector<std::string> StoredRecord::wrong_kind_members() const {
  static const ExpectedMember kExpected[] = {
      {"user", {"user", nullptr}, Kind::Object},           {"ins", {"ins", nullptr}, Kind::Object},
      {"config", {"config", nullptr}, Kind::Object},       {"config.base_url", {"config", "base_url"}, Kind::Text},
      {"config.ips", {"config", "ips"}, Kind::Text},       {"config.last_date", {"config", "last_date"}, Kind::Text},
      {"config.reset", {"config", "reset"}, Kind::Text},   {"config.comm_key", {"config", "comm_key"}, Kind::Integer},
      {"config.marks", {"config", "marks"}, Kind::Object},
  };
  std::vector<std::string> wrong;
  for (const auto& expected : kExpected) {
    const Json* value = find(expected.path, expected.path + (expected.path[1] ? 2 : 1));
    if (value && !is_of(*value, expected.kind)) wrong.emplace_back(expected.name);
  }
  if (const Json* stored = marks_as_stored()) {
    for (const auto& [address, mark] : stored->items()) {
      if (!mark.is_string() && !mark.is_object()) wrong.push_back("config.marks." + address);
    }
  }
  return wrong;
}
