/*
 * Converts a terminal's selected records into journal punches by refilling a single Punch, so a
 * sink that needs one after its call has to copy it.
 */
#include "screens/DashboardScreen/PushData/Threds/JournalRecords.h"

void for_each_journal_punch(const std::string& address, const std::string& serial, const PunchBatch& selected,
                            const std::function<void(const journal::Punch&)>& sink) {
  journal::Punch punch;
  punch.terminal = address;
  punch.serial = serial;
  punch.source = "pull";
  for (const PunchBatch::Punch& record : selected.punches()) {
    // record.user is an index into the batch's list of user ids.
    punch.user_id = selected.user_ids()[record.user];
    punch.time = punch_time_text(record.time);
    // The fields the terminal client decodes, as text: user and time.
    punch.raw = punch.user_id + ' ' + punch.time;
    sink(punch);
  }
}
