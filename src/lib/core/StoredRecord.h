#pragma once
// Reading the stored record `UserData` member by member. Every reader of the record goes through
// this one class, so what a missing member or one of the wrong kind means is decided here:
//
//   member            reader                         missing / wrong kind
//   user.name         dashboard painter              ""
//   ins.service_name  dashboard painter              ""
//   ins               upload body (required)         the JSON library's error
//   config.base_url   settings page painter          ""
//                     service requests (required)    the JSON library's error
//   config.ips        painter, device fill, push     ""
//   config.reset      push cycle, clearing a reset   "" (not "yes": the reset stays)
//                     upload body (required)         the JSON library's error
//   config.last_date  upload body (required)         the JSON library's error
//                     logout, carried over           the default watermark
//   config.comm_key   terminal connections           0 unless an integer
//   config.marks      upload body                    no marks; entries not a stored time ignored
//                     logout, carried over           carried as stored only when an object
//   user              first window                   not signed in unless a non-empty object
//
// Two readers of one member differ on purpose: a display or a decision falls back, while the
// upload body and the request URL, which must not be made from a guess, fail (their error text
// reaches the push page as it always did). The push cycle reads `config.reset` both ways; the
// tolerant read decides only after the required one has succeeded, so the two never disagree.
//
// Nothing is cached: each accessor reads the record it was given when it is called, and callers
// read the record (read_user_data) at the moment they use it.
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "lib/core/LogMark.h"
#include "platform/json/JsonText.h"

// Address -> a terminal's own watermark, in its own clock.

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
