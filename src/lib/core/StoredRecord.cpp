/*
 * Gives typed access to the stored JSON record. Tolerant readers look a member up with find, check
 * its kind and fall back to a default, while the required ones let the JSON library throw. Setters
 * first reach config through one helper, which creates it when missing or refuses the record
 * before anything is written. Reader and writer only hold references to a record owned by the
 * caller; write_stored_record ties both to the store's read-modify-write.
 */
#include "lib/core/StoredRecord.h"

#include "lib/helpers/Helpers.h"
#include "lib/zklib/ZkLib.h"
#include "screens/DashboardScreen/PushData/Threds/PunchSummary.h"

using jsontext::Json;

namespace {

// What a member's readers take it to be.
enum class Kind { Text, Integer, Object };

// Integer means stored as a whole number: 2.5 does not pass, and neither does the text "5".
bool is_of(const Json& value, Kind kind) {
  switch (kind) {
    case Kind::Text: return value.is_string();
    case Kind::Integer: return value.is_number_integer();
    case Kind::Object: return value.is_object();
  }
  return false;
}

// One row of a member table. In wrong_kind_members the name is the dotted path shown to the
// operator; in carry_installation_members it is the key written under config, so there it must
// equal the second step of the path.
struct ExpectedMember {
  const char* name;     // as reported
  const char* path[2];  // a second step of nullptr: a member of the record itself
  Kind kind;
};

}  // namespace

const Json* StoredRecord::find(std::initializer_list<const char*> path) const { return find(path.begin(), path.end()); }

// Follows the keys from the record downwards; an empty path gives the record itself. The object
// test precedes each lookup, so a path through a text or number ends as absent instead of failing.
// The pointer refers into the record and must not be kept across a change to it.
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

// The object test is needed besides the emptiness test, since a text or number would also count as
// not empty. An empty object {} means signed out.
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

// A text other than the two written by set_autostart, such as "on", counts as no choice made, the
// same as a missing member.
std::optional<bool> StoredRecord::autostart() const {
  const std::string choice = text({"config", "autostart"});
  if (choice == "yes") return true;
  if (choice == "no") return false;
  return std::nullopt;
}

int StoredRecord::keep_days() const {
  constexpr long long kMostDays = 100000;
  const Json* days = find({"config", "keep_days"});
  if (!days || !days->is_number_integer()) return kDefaultKeepDays;
  // Read in the wide type and range-checked before narrowing: 4294967297 is refused here, whereas
  // a direct conversion to a 32-bit int could turn it into 1 day.
  const long long value = days->get<long long>();
  return value >= 1 && value <= kMostDays ? static_cast<int>(value) : kDefaultKeepDays;
}

// The strict counterpart of find: at() throws both for a missing key and for a step that is not an
// object, so a caller never gets a substitute value.
const Json& StoredRecord::required(std::initializer_list<const char*> path) const {
  const Json* node = &record_;
  for (const char* key : path) node = &node->at(key);
  return *node;
}

std::string StoredRecord::required_text(std::initializer_list<const char*> path) const {
  return required(path).get<std::string>();
}

int comm_key_from(const Json& record) { return StoredRecord(record).comm_key(); }

// The time decides whether there is an entry at all; a count without a text time is ignored, while
// a time without an integer count is returned with 0.
std::optional<LastAccepted> StoredRecord::last_accepted() const {
  const Json* time = find({"config", "last_accepted", "time"});
  if (!time || !time->is_string()) return std::nullopt;
  const Json* records = find({"config", "last_accepted", "day_records"});
  return LastAccepted{time->get<std::string>(),
                      records && records->is_number_integer() ? records->get<long long>() : 0};
}

std::map<std::string, std::string> StoredRecord::terminal_names() const {
  std::map<std::string, std::string> names;
  const Json* stored = find({"config", "terminal_names"});
  if (!stored || !stored->is_object()) return names;
  for (const auto& [address, name] : stored->items()) {
    if (name.is_string()) names[address] = name.get<std::string>();
  }
  return names;
}

// Absent members are not reported, as their readers have defaults or errors for that. When config
// itself is of the wrong kind, find reaches nothing below it, so {"config": 5} yields just
// "config" and not a line for each setting.
std::vector<std::string> StoredRecord::wrong_kind_members() const {
  static const ExpectedMember kExpected[] = {
      {"user", {"user", nullptr}, Kind::Object},
      {"ins", {"ins", nullptr}, Kind::Object},
      {"config", {"config", nullptr}, Kind::Object},
      {"config.base_url", {"config", "base_url"}, Kind::Text},
      {"config.ips", {"config", "ips"}, Kind::Text},
      {"config.last_date", {"config", "last_date"}, Kind::Text},
      {"config.reset", {"config", "reset"}, Kind::Text},
      {"config.comm_key", {"config", "comm_key"}, Kind::Integer},
      {"config.marks", {"config", "marks"}, Kind::Object},
      {"config.autostart", {"config", "autostart"}, Kind::Text},
      {"config.keep_days", {"config", "keep_days"}, Kind::Integer},
      {"config.last_accepted", {"config", "last_accepted"}, Kind::Object},
      {"config.terminal_names", {"config", "terminal_names"}, Kind::Object},
  };
  std::vector<std::string> wrong;
  for (const auto& expected : kExpected) {
    // The end of the range depends on the second step: one key for user, ins and config, two for
    // the members inside config. A null key must not reach find.
    const Json* value = find(expected.path, expected.path + (expected.path[1] ? 2 : 1));
    if (value && !is_of(*value, expected.kind)) wrong.emplace_back(expected.name);
  }
  // The table covers only the kind of config.marks as a whole; its entries are checked here, where
  // a text or an object is accepted as a mark.
  if (const Json* stored = marks_as_stored()) {
    for (const auto& [address, mark] : stored->items()) {
      if (!mark.is_string() && !mark.is_object()) wrong.push_back("config.marks." + address);
    }
  }
  return wrong;
}

// The gate every setter passes. It returns a reference into the record, so assignments through it
// change the record directly. A config of another kind is refused rather than replaced, which
// keeps what is stored there.
Json& StoredRecordWriter::config() {
  if (!record_.is_object()) throw StoredRecordError("The stored record is not a JSON object: it cannot take a change");
  const auto found = record_.find("config");
  if (found == record_.end()) return record_["config"] = Json::object();
  if (!found->is_object())
    throw StoredRecordError("The stored member config is not an object: fix the settings or log out");
  return *found;
}

void StoredRecordWriter::set_user(const Json& user) {
  config();  // a record that cannot take a change fails before the first member is written
  record_["user"] = user;
}

void StoredRecordWriter::set_ins(const Json& ins) {
  config();
  record_["ins"] = ins;
}

void StoredRecordWriter::set_base_url(const std::string& base_url) { config()["base_url"] = base_url; }

void StoredRecordWriter::set_address_list(const std::string& ips) { config()["ips"] = ips; }

void StoredRecordWriter::set_watermark(const std::string& last_date) { config()["last_date"] = last_date; }

void StoredRecordWriter::set_reset(bool requested) { config()["reset"] = requested ? "yes" : "no"; }

void StoredRecordWriter::set_comm_key(long long key) { config()["comm_key"] = key; }

void StoredRecordWriter::set_mark(const std::string& address, const LogMark& mark) {
  Json& marks = config()["marks"];
  // Indexing has just created a missing member as null, so this covers both a first mark and a
  // value of the wrong kind, which is replaced. Marks of other addresses stay.
  if (!marks.is_object()) marks = Json::object();
  marks[address] = log_mark_json(mark);
}

void StoredRecordWriter::set_autostart(bool on) { config()["autostart"] = on ? "yes" : "no"; }

void StoredRecordWriter::set_keep_days(int days) { config()["keep_days"] = days; }

void StoredRecordWriter::set_last_accepted(const LastAccepted& accepted) {
  // Replaces the whole member, so time and count always come from the same upload.
  config()["last_accepted"] = Json{{"time", accepted.time}, {"day_records", accepted.day_records}};
}

void StoredRecordWriter::set_terminal_name(const std::string& address, const std::string& name) {
  Json& names = config()["terminal_names"];
  if (!names.is_object()) names = Json::object();
  names[address] = name;
}

push::PushSettings StoredRecord::push_settings() const { return push::read_push_settings(record_); }

void StoredRecordWriter::set_push_settings(const push::PushSettings& settings) {
  // Called for its check alone: it ensures config is an object before the push settings are
  // written into the record.
  config();
  push::write_push_settings(record_, settings);
}

// The writer's record is the one being built and the argument is the one being left. Members
// missing there or of the wrong kind are skipped, leaving what the new record already holds under
// those keys.
bool StoredRecordWriter::carry_installation_members(const StoredRecord& from) {
  static const ExpectedMember kInstallation[] = {
      {"base_url", {"config", "base_url"}, Kind::Text},
      {"ips", {"config", "ips"}, Kind::Text},
      {"comm_key", {"config", "comm_key"}, Kind::Integer},
      {"marks", {"config", "marks"}, Kind::Object},
      {"autostart", {"config", "autostart"}, Kind::Text},
      {"keep_days", {"config", "keep_days"}, Kind::Integer},
      {"push", {"config", "push"}, Kind::Object},
      {"last_accepted", {"config", "last_accepted"}, Kind::Object},
      {"terminal_names", {"config", "terminal_names"}, Kind::Object},
  };
  bool carried = false;
  for (const auto& member : kInstallation) {
    const Json* value = from.find({member.path[0], member.path[1]});
    if (!value || !is_of(*value, member.kind)) continue;
    // config() is called only once there is something to copy, so a record that receives nothing
    // does not gain an empty config.
    config()[member.name] = *value;
    carried = true;
  }
  return carried;
}

void write_stored_record(const std::function<void(StoredRecordWriter& writer, const StoredRecord& stored)>& change) {
  // A change that throws is not written back: none of its members are stored.
  update_user_data([&](Json& record) {
    // Writer and reader refer to the same record, so a change that reads a member after setting it
    // sees the new value; read the old one first if it is needed.
    StoredRecordWriter writer(record);
    change(writer, StoredRecord(record));
  });
}
