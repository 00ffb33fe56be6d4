#pragma once
// One zorvik-devservice child for a test: started with the given arguments, ready once it has
// printed its "listening on URL" line, stopped by its process id when the object goes.
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include "platform/json/JsonText.h"

class DevServiceProcess {
 public:
  // `arguments` come after --listen ADDRESS --port 0 --record FILE.
  explicit DevServiceProcess(const QStringList& arguments, const QString& address = "127.0.30.1");
  ~DevServiceProcess();

  bool ready() const { return !url_.isEmpty(); }
  QString url() const { return url_; }  // ends in "/"
  QString output() const { return output_; }

  // The requests the service received, one {path, content_type, body} each, in arrival order.
  std::vector<jsontext::Json> requests() const;

  static QString binary();

  // The day summaries stored in the service's database `db` (its --dump), in its order; empty
  // when the dump does not finish.
  static std::vector<jsontext::Json> dump_days(const QString& db);

 private:
  QTemporaryDir dir_;
  QProcess process_;
  QString url_;
  QString output_;
};
