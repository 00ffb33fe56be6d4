#include "lib/helpers/Helpers.h"

#include <QFile>
#include <QFileInfo>

#include <mutex>

#include "lib/core/StoredRecord.h"
#include "platform/files/OwnerOnly.h"

namespace {

std::mutex& store_mutex() {
  static std::mutex mutex;
  return mutex;
}

// A fresh handle on the store; each operation opens its own and uses it on its own thread.
struct Store : QSettings {
  Store() : QSettings(QSettings::NativeFormat, QSettings::UserScope, kOrganisation, kApplication) {}
};

std::string location_of(const QSettings& settings) { return settings.fileName().toStdString(); }

Json parse_stored(const QSettings& settings) {
  const QVariant value = settings.value(kUserDataKey);
  if (!value.isValid()) {
    throw StoredRecordError("The stored settings hold no UserData record (" + location_of(settings) + ")");
  }
  Json record;
  if (!jsontext::try_parse(value.toString().toStdString(), record)) {
    throw StoredRecordError("The stored settings are not valid JSON: UserData in " + location_of(settings) +
                            " (left unchanged; fix or remove it to start again)");
  }
  return record;
}

// The record holds what the service returned at sign-in (a token among it), so the file that
// keeps it is for its owner alone. Where the native store is the client's own INI file (Unix but
// macOS); the registry and the macOS preferences keep their own per-user access.
#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
constexpr bool kStoreIsOwnFile = true;
#else
constexpr bool kStoreIsOwnFile = false;
#endif

// Before a write. An existing file goes to owner-only first: the store's save keeps the mode of the
// file it replaces, so the new text is never readable by others, not even while it is written.
// Returns whether the file is there already.
bool prepare_private_file(const QString& file) {
  if (!kStoreIsOwnFile) return true;
  // Made here for their owner only: the store would make them with the default mode.
  files::create_owner_only_folders(QFileInfo(file).absolutePath());
  if (!QFileInfo::exists(file)) return false;
  QFile::setPermissions(file, files::kOwnerOnlyFile);
  return true;
}

// After a write that created the file, which came with the default mode.
void finish_private_file(const QString& file, bool existed) {
  if (kStoreIsOwnFile && !existed) QFile::setPermissions(file, files::kOwnerOnlyFile);
}

void store(QSettings& settings, const Json& record) {
  const QString file = settings.fileName();
  const bool existed = prepare_private_file(file);
  settings.setValue(kUserDataKey, QString::fromStdString(jsontext::compact(record)));
  settings.sync();
  finish_private_file(file, existed);
}

}  // namespace

std::string default_base_url() { return ZORVIK_DEFAULT_BASE_URL; }

Json default_user_data(const std::string& last_update) {
  Json record = Json::object();
  record["user"] = Json::object();
  record["ins"] = Json::object();
  Json config = Json::object();
  config["base_url"] = default_base_url();
  config["ips"] = "";
  config["last_date"] = last_update;
  config["reset"] = "no";
  record["config"] = std::move(config);
  return record;
}

// A registry key (Windows) is named as it is: made absolute it would gain the current drive.
QString settings_location() {
  const QString name = Store().fileName();
  return kStoreIsOwnFile ? QFileInfo(name).absoluteFilePath() : name;
}

void set_env_data(QSettings& settings, const std::string& last_update) {
  if (settings.contains(kUserDataKey)) {
    parse_stored(settings);  // throws on a text that does not parse; never rewrites it
    return;
  }
  store(settings, default_user_data(last_update));
}

void ensure_user_data(const std::string& last_update) {
  std::lock_guard lock(store_mutex());
  Store settings;
  set_env_data(settings, last_update);
}

Json read_user_data() {
  std::lock_guard lock(store_mutex());
  const Store settings;
  return parse_stored(settings);
}

void update_user_data(const std::function<void(Json& record)>& change) {
  std::lock_guard lock(store_mutex());
  Store settings;
  Json record = parse_stored(settings);
  change(record);
  store(settings, record);
}

std::string reset_user_data_keeping_watermark() {
  std::lock_guard lock(store_mutex());
  Store settings;
  const Json record = parse_stored(settings);
  const StoredRecord stored(record);
  const std::string last_date = stored.watermark_or(kDefaultWatermark);
  settings.remove(kUserDataKey);
  set_env_data(settings, last_date);
  // What belongs to the institution's installation rather than to the operator stays (the
  // terminals' own marks, the server, the terminals' key, the choice of starting with the
  // computer). A member of the wrong kind is dropped, so the next sign-in does not inherit a
  // broken value.
  Json fresh = parse_stored(settings);
  if (StoredRecordWriter(fresh).carry_installation_members(stored)) store(settings, fresh);
  return last_date;
}

void hold_user_data_for_exit() {
  // Once per process: a second caller (the end's deadline beside the orderly end) waits until the
  // lock is held and returns.
  static std::once_flag held;
  std::call_once(held, [] { store_mutex().lock(); });
}

std::vector<std::string> split_ips(const std::string& ips) {
  std::vector<std::string> pieces;
  std::string::size_type start = 0;
  while (true) {
    const auto end = ips.find('=', start);
    if (end == std::string::npos) {
      pieces.push_back(ips.substr(start));
      return pieces;
    }
    pieces.push_back(ips.substr(start, end - start));
    start = end + 1;
  }
}

std::vector<std::string> getInputsFromRules(const Json& rules) {
  std::vector<std::string> names;
  if (!rules.is_object()) return names;
  for (const auto& [field, field_rules] : rules.items()) names.push_back(field);
  return names;
}
