#pragma once
// The stored record `UserData`, member by member. Every reader of the record goes through
// StoredRecord and every writer through StoredRecordWriter, so what a missing member or one of
// the wrong kind means, and what a member holds when written, is decided here:
//
//   member              reader                         missing / wrong kind          writer
//   user                first window                   not signed in unless a        set_user (sign-in)
//                                                      non-empty object
//   user.name           dashboard painter              ""
//   ins                 upload body (required)         the JSON library's error      set_ins (sign-in)
//   ins.service_name    dashboard painter              ""
//   config.base_url     settings page painter          ""                            set_base_url
//                       service requests (required)    the JSON library's error      (settings page)
//                       sign-in failure message        ""
//   config.ips          painter, device fill, push     ""                            set_address_list
//                                                                                    (sign-in, settings)
//   config.reset        push cycle, clearing a reset   "" (not "yes": the reset      set_reset
//                                                      stays)                        (settings, cycle)
//                       upload body (required)         the JSON library's error
//   config.last_date    upload body (required)         the JSON library's error      set_watermark
//                       logout, carried over           the default watermark         (push cycle)
//   config.comm_key     terminal connections           0 unless an integer           set_comm_key
//                                                                                    (settings page)
//   config.marks        harvest of each terminal       no marks; entries not a       set_mark
//                                                      stored time or position       (push cycle)
//                                                      ignored
//                       logout, carried over           carried as stored only
//                                                      when an object
//   config.autostart    start-up switch, sign-in       unset unless "yes" or "no"    set_autostart
//   config.keep_days    journal pruning                kDefaultKeepDays unless an    set_keep_days
//                                                      integer from 1 to 100000
//   config.push         the push receiver              off on 8081, nobody accepted  set_push_settings
//                       (enabled, port, accepted,      (lib/push/PushSettings.h)     (settings tab,
//                       refused, stamps)                                             receiver)
//   config.last_accepted push page, tray: the last     nothing unless an object      set_last_accepted
//                       upload the service accepted    with a text `time`            (after an upload)
//                       {"time", "day_records"}
//   config.terminal_names push page lines: address ->  no names; entries not texts   set_terminal_name
//                       the name the device list found ignored                       (device list)
//
// At logout (carry_installation_members) the members that belong to the installation rather than
// to the operator stay when present and of their kind: config.base_url, config.ips (the next
// sign-in's form shows it), config.comm_key, config.marks, config.autostart, config.keep_days,
// config.push, config.last_accepted and config.terminal_names.
//
// Two readers of one member differ on purpose: a display or a decision falls back, while the
// upload body and the request URL, which must not be made from a guess, fail (their error text
// reaches the push page as it always did). The push cycle reads `config.reset` both ways; the
// tolerant read decides only after the required one has succeeded, so the two never disagree.
//
// Nothing is cached: each accessor reads the record it was given when it is called, and callers
// read the record (read_user_data) at the moment they use it. Writers change the record they are
// given; the store's one locked read-modify-write (write_stored_record, or update_user_data in
// lib/helpers/Helpers.h) reads it and writes it back.
#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "lib/core/LogMark.h"
#include "lib/push/PushSettings.h"
#include "platform/json/JsonText.h"

// Delivered punches are kept this many days in the journal unless config.keep_days says otherwise.
inline constexpr int kDefaultKeepDays = 400;

// The last upload the service accepted, as config.last_accepted keeps it.
struct LastAccepted {
  std::string time;  // "YYYY-MM-DD HH:MM:SS", the client's clock
  long long day_records = 0;
};

class StoredRecord {
 public:
  // Keeps a reference to `record`, which must outlive this reader.
  explicit StoredRecord(const jsontext::Json& record) : record_(record) {}

  // The text at `path` (e.g. {"user", "name"}), or "" when a step is missing, a step is not an
  // object, or the value found is not a text.
  std::string text(std::initializer_list<const char*> path) const;

  std::string base_url() const;      // config.base_url, or ""
  std::string address_list() const;  // config.ips, or ""
  bool reset_requested() const;      // config.reset is exactly "yes"
  int comm_key() const;              // config.comm_key when an integer, else 0
  bool signed_in() const;            // user is a non-empty object
  // config.last_date when it is a text, else `fallback`.
  std::string watermark_or(const std::string& fallback) const;
  // The entries of config.marks that are texts of the stored time pattern.
  StoredMarks marks() const;
  // config.marks as stored, invalid entries included, when it is an object; else nullptr.
  const jsontext::Json* marks_as_stored() const;
  // config.autostart: true for "yes", false for "no", nothing otherwise (no choice made yet).
  std::optional<bool> autostart() const;
  // config.keep_days when an integer from 1 to 100000, else kDefaultKeepDays.
  int keep_days() const;
  // config.last_accepted when an object with a text `time` (`day_records` 0 unless an integer).
  std::optional<LastAccepted> last_accepted() const;
  // The entries of config.terminal_names whose name is a text.
  std::map<std::string, std::string> terminal_names() const;
  // config.push, member by member as lib/push/PushSettings.h reads it.
  push::PushSettings push_settings() const;

  // The member at `path`, throwing the JSON library's own error when a step is missing or not
  // an object.
  const jsontext::Json& required(std::initializer_list<const char*> path) const;
  // The same for a text; a member of another kind throws the JSON library's type error.
  std::string required_text(std::initializer_list<const char*> path) const;

  // Members that are present but of another kind than their readers take ("config.comm_key",
  // "config.marks.127.0.0.2"), so that the operator can be told which one is ignored.
  std::vector<std::string> wrong_kind_members() const;

  // The member at `path` as stored, of whatever kind; null when absent.
  const jsontext::Json* find(std::initializer_list<const char*> path) const;

 private:
  const jsontext::Json* find(const char* const* first, const char* const* last) const;

  const jsontext::Json& record_;
};

// Changes the members of a record in their stored form. `config` is created when the record has
// none; a record that is not an object, or whose `config` is not one, throws StoredRecordError
// before anything is changed.
class StoredRecordWriter {
 public:
  // Keeps a reference to `record`, which must outlive this writer.
  explicit StoredRecordWriter(jsontext::Json& record) : record_(record) {}

  void set_user(const jsontext::Json& user);
  void set_ins(const jsontext::Json& ins);
  void set_base_url(const std::string& base_url);
  void set_address_list(const std::string& ips);
  void set_watermark(const std::string& last_date);
  void set_reset(bool requested);  // "yes" or "no"
  void set_comm_key(long long key);
  void set_mark(const std::string& address, const LogMark& mark);
  void set_autostart(bool on);  // "yes" or "no"
  void set_keep_days(int days);
  void set_last_accepted(const LastAccepted& accepted);
  void set_terminal_name(const std::string& address, const std::string& name);
  void set_push_settings(const push::PushSettings& settings);

  // Copies from `from` the members that stay through a logout (see the table above), each only
  // when present and of its kind. Returns whether anything was copied.
  bool carry_installation_members(const StoredRecord& from);

 private:
  jsontext::Json& config();

  jsontext::Json& record_;
};

// The store's locked read-modify-write (update_user_data) through a writer: reads the record, lets
// `change` write its members, writes the whole record back. Throws StoredRecordError when the
// stored text cannot be read or the record cannot take the members; nothing is written then.
void write_stored_record(const std::function<void(StoredRecordWriter& writer, const StoredRecord& stored)>& change);
