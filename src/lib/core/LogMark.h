#pragma once
// Where each terminal's log was read up to, as the stored record keeps it in `config.marks`:
//   {"serial": "...", "count": 1234, "user_id": "...", "time": "YYYY-MM-DD HH:MM:SS"}
// the terminal's serial, the number of records delivered and the last delivered record as a
// fingerprint; "skipped_reads" and "drops_oldest" when they are not 0 and false.
#include <map>
#include <optional>
#include <string>
#include <variant>

#include "platform/json/JsonText.h"

struct LogMark {
  std::string serial;
  std::size_t count = 0;  // records delivered; 0 for an empty log, whose fingerprint is empty
  std::string user_id;
  std::string time;
  // Cycles in a row that left the log unread because its count had not changed.
  int skipped_reads = 0;
  // The log was seen shifting (the terminal drops its oldest records when full): its count no
  // longer tells whether anything was added.
  bool drops_oldest = false;

  bool operator==(const LogMark&) const = default;
};

// A mark of the earlier form: the latest punch time the terminal gave, in its own clock.
struct TimeMark {
  std::string time;
};

using StoredMark = std::variant<LogMark, TimeMark>;
using StoredMarks = std::map<std::string, StoredMark>;

// The marks of a stored record. A member that is neither a position nor a time text of the
// stored pattern's shape is left out: that terminal goes by the common watermark.
StoredMarks stored_marks(const jsontext::Json& user_data);

std::optional<LogMark> log_mark_from(const jsontext::Json& stored);
jsontext::Json log_mark_json(const LogMark& mark);
