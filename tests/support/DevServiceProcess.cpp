/*
 * Runs the service binary as a child process and reads back what it recorded. The constructor
 * blocks until the child prints its address; without that line the URL stays empty and the output
 * text tells why. Requests come from a file of JSON lines in the object's temporary directory, so
 * they can be read while the child runs. Dumping a database uses a separate, short-lived child.
 */
#include "support/DevServiceProcess.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcessEnvironment>

#include <csignal>

#include "support/TestChild.h"

QString DevServiceProcess::binary() {
  return QProcessEnvironment::systemEnvironment().value("ZORVIK_BIN_DIR") + "/zorvik-devservice";
}

DevServiceProcess::DevServiceProcess(const QStringList& arguments, const QString& address) {
  process_.setProcessChannelMode(QProcess::SeparateChannels);
  // Port 0 lets the system pick a free port, so the printed line is the only source of the URL.
  start_test_child(process_, binary(),
                   QStringList{"--listen", address, "--port", "0", "--record", dir_.filePath("requests.jsonl")} +
                       arguments);
  const QDeadlineTimer deadline(20000);
  QByteArray seen;
  while (!deadline.hasExpired() && process_.state() != QProcess::NotRunning) {
    // Waiting in steps of 200 ms lets the loop notice a child that has exited, well before the 20
    // s are over.
    if (!process_.canReadLine() && !process_.waitForReadyRead(200)) continue;
    while (process_.canReadLine()) {
      const QString line = QString::fromUtf8(process_.readLine()).trimmed();
      output_ += line + '\n';
      if (line.startsWith("listening on ")) {
        // 13 is the length of "listening on ", so what remains is the URL.
        url_ = line.mid(13);
        return;
      }
    }
  }
  output_ += QString::fromLocal8Bit(process_.readAllStandardError());
  output_ += "no listening line from " + binary() + " (" + process_.errorString() + ")";
}

DevServiceProcess::~DevServiceProcess() {
  if (process_.state() == QProcess::NotRunning) return;
  ::kill(static_cast<pid_t>(process_.processId()), SIGTERM);
  if (!process_.waitForFinished(5000)) {
    process_.kill();
    process_.waitForFinished(2000);
  }
}

std::vector<jsontext::Json> DevServiceProcess::requests() const {
  std::vector<jsontext::Json> lines;
  QFile file(dir_.filePath("requests.jsonl"));
  if (!file.open(QIODevice::ReadOnly)) return lines;
  while (!file.atEnd()) {
    const QByteArray line = file.readLine().trimmed();
    if (!line.isEmpty()) lines.push_back(jsontext::parse(line.toStdString()));
  }
  return lines;
}

std::vector<jsontext::Json> DevServiceProcess::dump_days(const QString& db) {
  QProcess process;
  start_test_child(process, binary(), {"--db", db, "--dump"});
  std::vector<jsontext::Json> rows;
  if (!process.waitForFinished(10000)) {
    process.kill();
    process.waitForFinished(2000);
    return rows;
  }
  for (const QByteArray& line : process.readAllStandardOutput().split('\n'))
    if (!line.trimmed().isEmpty()) rows.push_back(jsontext::parse(line.trimmed().toStdString()));
  return rows;
}
