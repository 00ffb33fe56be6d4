#pragma once
// Keeps a test off the real settings: the store lives in a temporary directory.
#include <QSettings>
#include <QString>
#include <QTemporaryDir>

#include "Helpers.h"

class TestStore {
 public:
  TestStore() { QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir_.path()); }

  // Writes the default record with `base_url`, replacing whatever was stored.
  void reset(const QString& base_url) {
    Json record = default_user_data();
    record["config"]["base_url"] = base_url.toStdString();
    write_text(QString::fromStdString(jsontext::compact(record)));
  }
  void write_text(const QString& text) {
    QSettings settings(QSettings::NativeFormat, QSettings::UserScope, kOrganisation, kApplication);
    settings.setValue(kUserDataKey, text);
    settings.sync();
  }

 private:
  QTemporaryDir dir_;
};
