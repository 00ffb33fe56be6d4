#pragma once
// What the simulator tests share: punch files in a temporary folder, simulators started on a
// loopback address, the client library's options for them.
#include <QtTest>

#include <QTemporaryDir>

#include <memory>

#include "platform/zk/ZkClient.h"
#include "support/SimProcess.h"

class PunchFiles {
 public:
  QString write(const QList<SimPunchLine>& punches) {
    const QString path = dir_.filePath(QString("punches-%1.csv").arg(++written_));
    if (!write_punch_file(path, punches)) qFatal("cannot write %s", qPrintable(path));
    return path;
  }

 private:
  QTemporaryDir dir_;
  int written_ = 0;
};

// `count` punches of users 1000..1036 (numeric ids, so every layout can carry them), a minute
// apart from 2024-03-01 08:00.
inline QList<SimPunchLine> minute_punches(int count) {
  QList<SimPunchLine> punches;
  const QDateTime start(QDate(2024, 3, 1), QTime(8, 0));
  for (int i = 0; i < count; ++i)
    punches.push_back({QString::number(1000 + i % 37), start.addSecs(60 * i).toString("yyyy-MM-dd HH:mm:ss")});
  return punches;
}

inline std::unique_ptr<SimProcess> started_sim(const QString& address, const QStringList& arguments,
                                               SimPace pace = SimPace::full_speed) {
  auto sim = std::make_unique<SimProcess>();
  if (!sim->start(address, arguments, 0, pace)) qWarning("simulator did not start: %s", qPrintable(sim->errors()));
  return sim;
}

inline zk::Options client_options(const QString& address, quint16 port, int timeout_ms = 1000) {
  zk::Options options;
  options.address = address.toStdString();
  options.port = port;
  options.timeout_ms = timeout_ms;
  return options;
}
