#pragma once
// Keeps a test off the real settings: the store lives in a temporary directory for the life of
// this object, and the stored text can be read, written and removed as it is.
#include <QSettings>
#include <QString>
#include <QTemporaryDir>

#include "lib/helpers/Helpers.h"

class TestStore {
 public:
  TestStore() { QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir_.path()); }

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
};
