#pragma once
// Keeps a test off the real settings: the store lives in a temporary directory for the life of
// this object, and the stored text can be read, written and removed as it is. The desktop's
// per-user configuration ($XDG_CONFIG_HOME, where the autostart entry goes) and data
// ($XDG_DATA_HOME, where the punch journal lives) point there too.
#include <QFile>
#include <QSettings>
#include <QString>
#include <QTemporaryDir>

#include "lib/helpers/Helpers.h"

class TestStore {
 public:
  TestStore()
      : config_home_(qgetenv("XDG_CONFIG_HOME")),
        had_config_home_(qEnvironmentVariableIsSet("XDG_CONFIG_HOME")),
        data_home_(qgetenv("XDG_DATA_HOME")),
        had_data_home_(qEnvironmentVariableIsSet("XDG_DATA_HOME")) {
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir_.path());
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir_.path()));
    qputenv("XDG_DATA_HOME", QFile::encodeName(dir_.path() + "/data"));
  }
  ~TestStore() {
    if (had_config_home_) qputenv("XDG_CONFIG_HOME", config_home_);
    else qunsetenv("XDG_CONFIG_HOME");
    if (had_data_home_) qputenv("XDG_DATA_HOME", data_home_);
    else qunsetenv("XDG_DATA_HOME");
  }
  TestStore(const TestStore&) = delete;
  TestStore& operator=(const TestStore&) = delete;

  QString path() const { return dir_.path(); }

  bool valid() const { return dir_.isValid(); }

  // Writes the default record with `base_url`, replacing whatever was stored.
  void reset(const QString& base_url) {
    Json record = default_user_data();
    record["config"]["base_url"] = base_url.toStdString();
    write_text(QString::fromStdString(jsontext::compact(record)));
  }

  static QString text() { return Settings().value(kUserDataKey).toString(); }

  static void write_text(const QString& text) {
    Settings settings;
    settings.setValue(kUserDataKey, text);
    settings.sync();
  }

  static void remove() {
    Settings settings;
    settings.remove(kUserDataKey);
    settings.sync();
  }

 private:
  struct Settings : QSettings {
    Settings() : QSettings(QSettings::NativeFormat, QSettings::UserScope, kOrganisation, kApplication) {}
  };
  QTemporaryDir dir_;
  const QByteArray config_home_;
  const bool had_config_home_;
  const QByteArray data_home_;
  const bool had_data_home_;
};
