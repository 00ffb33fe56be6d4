// zorvik-seed-settings: prepares a stored record for a run of the client in a settings directory
// of its own. The record is created and changed by the client's own store functions, so its text
// is exactly what the client itself would write.
#include <QCoreApplication>
#include <QDir>
#include <QSettings>

#include <iostream>

#include "SeedOptions.h"
#include "lib/core/StoredRecord.h"
#include "lib/helpers/Helpers.h"

int main(int argc, char* argv[]) {
  QCoreApplication application(argc, argv);
  int exit_code = 0;
  const auto options = parse_seed_options(application.arguments(), exit_code);
  if (!options) return exit_code;
  const QString directory = QDir(QString::fromStdString(options->config_dir)).absolutePath();
  if (!QDir().mkpath(directory)) {
    std::cerr << "zorvik-seed-settings: cannot create " << options->config_dir << '\n';
    return 1;
  }
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, directory);

  try {
    ensure_user_data(options->last_date.value_or(kDefaultWatermark));
    write_stored_record([&](StoredRecordWriter& record, const StoredRecord& stored) {
      if (options->user) record.set_user(*options->user);
      if (options->ins) record.set_ins(*options->ins);
      if (options->base_url) record.set_base_url(*options->base_url);
      if (options->ips) record.set_address_list(*options->ips);
      if (options->last_date) record.set_watermark(*options->last_date);
      if (options->comm_key) record.set_comm_key(*options->comm_key);
      if (options->push_port || options->push_serials) {
        push::PushSettings settings = stored.push_settings();
        if (options->push_port) {
          settings.enabled = true;
          settings.port = static_cast<std::uint16_t>(*options->push_port);
        }
        if (options->push_serials) settings.accepted = *options->push_serials;
        record.set_push_settings(settings);
      }
    });
    std::cout << settings_location().toStdString() << '\n' << jsontext::compact(read_user_data()) << '\n';
  } catch (const StoredRecordError& error) {
    std::cerr << "zorvik-seed-settings: " << error.what() << '\n';
    return 1;
  }
  return 0;
}
