#include "lib/core/StartWithComputer.h"

#include <QCoreApplication>

#include "lib/core/StoredRecord.h"
#include "lib/helpers/Helpers.h"
#include "platform/autostart/Autostart.h"

using jsontext::Json;

namespace {

QString this_program() { return QCoreApplication::applicationFilePath(); }

void store_choice(bool on) {
  write_stored_record([on](StoredRecordWriter& record, const StoredRecord&) { record.set_autostart(on); });
}

}  // namespace

AutostartChoice autostart_choice(const Json& record) {
  const std::optional<bool> choice = StoredRecord(record).autostart();
  if (!choice) return AutostartChoice::Unset;
  return *choice ? AutostartChoice::On : AutostartChoice::Off;
}

bool starts_with_computer() { return autostart::is_on(); }

QString start_with_computer_after_sign_in() {
  try {
    if (autostart_choice(read_user_data()) != AutostartChoice::Unset) return {};
    autostart::turn_on(this_program());
    store_choice(true);
    return {};
  } catch (const std::exception& error) {
    return QString::fromUtf8(error.what());
  }
}

void choose_start_with_computer(bool on) {
  read_user_data();  // a record that cannot take the choice stops it before the entry changes
  const bool was_on = autostart::is_on();
  const auto set_entry = [](bool entry_on) {
    if (entry_on) autostart::turn_on(this_program());
    else autostart::turn_off();
  };
  set_entry(on);
  try {
    store_choice(on);
  } catch (...) {
    // The entry goes back to what it was, so that the page and the record keep telling the same.
    try {
      set_entry(was_on);
    } catch (const std::exception&) {
    }
    throw;
  }
}
