/*
 * Reads the login window's settings and stores a newly typed server, turning exceptions from the
 * record into plain results: empty settings, or a refusal with its reason.
 */
#include "lib/core/ServerSetting.h"

#include "lib/core/StoredRecord.h"
#include "lib/helpers/Helpers.h"

LoginSettings stored_login_settings() {
  try {
    const jsontext::Json record = read_user_data();
    const StoredRecord stored(record);
    return {stored.base_url(), stored.address_list()};
  } catch (const std::exception&) {
    return {};
  }
}

ServerUrlCheck store_server_url(std::string_view typed, const LogFunction& log) {
  ServerUrlCheck check = check_server_url(typed);
  if (!check.accepted) return check;
  std::string before;
  try {
    write_stored_record([&](StoredRecordWriter& record, const StoredRecord& stored) {
      // Taken inside the write, before the new URL is set, so the log line below names the value
      // that was replaced.
      before = stored.base_url();
      record.set_base_url(check.url);
    });
  } catch (const std::exception& error) {
    return {false, {}, std::string("The settings could not be changed: ") + error.what()};
  }
  if (log && before != check.url) log("Setting changed: server " + before + " -> " + check.url);
  return check;
}
