/*
 * Fetches the text through StoredRecord and converts it from UTF-8 for display.
 */
#include "lib/core/RecordText.h"

#include "lib/core/StoredRecord.h"

QString member_text(const jsontext::Json& record, std::initializer_list<const char*> path) {
  return QString::fromStdString(StoredRecord(record).text(path));
}
