#include "lib/helpers/Helpers.h"

#include <QFileInfo>

#include <mutex>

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

void store(QSettings& settings, const Json& record) {
  settings.setValue(kUserDataKey, QString::fromStdString(jsontext::compact(record)));
  settings.sync();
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

QString settings_location() { return QFileInfo(Store().fileName()).absoluteFilePath(); }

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
  std::string last_date = kDefaultWatermark;
  if (record.is_object() && record.contains("config") && record["config"].is_object()) {
    const Json& config = record["config"];
    if (config.contains("last_date") && config["last_date"].is_string()) last_date = config["last_date"].get<std::string>();
  }
  settings.remove(kUserDataKey);
  set_env_data(settings, last_date);
  // The terminals' own marks are part of the watermark and stay too. So does the choice of
  // starting with the computer: it belongs to the computer, not to the operator who signed in.
  const auto config = record.is_object() ? record.find("config") : record.end();
  if (config == record.end() || !config->is_object()) return last_date;
  const bool marks = config->contains("marks") && (*config)["marks"].is_object();
  const bool autostart = config->contains("autostart") && (*config)["autostart"].is_string();
  if (marks || autostart) {
    Json fresh = parse_stored(settings);
    if (marks) fresh["config"]["marks"] = (*config)["marks"];
    if (autostart) fresh["config"]["autostart"] = (*config)["autostart"];
    store(settings, fresh);
  }
  return last_date;
}

void hold_user_data_for_exit() { store_mutex().lock(); }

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
