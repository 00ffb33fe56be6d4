/*
 * Runs the simulator as a child process and reports it ready only after its first line of output
 * names the address asked for. start() launches it, waits for that line and settles the port; the
 * destructor ends it, first by asking, then by force. The free functions search the same program's
 * help text and write punch files for it.
 */
#include "support/SimProcess.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcessEnvironment>
#include <QRegularExpression>

#include "support/TestChild.h"

SimProcess::~SimProcess() {
  if (process_.state() == QProcess::NotRunning) return;
  process_.terminate();  // SIGTERM to our child's pid
  if (!process_.waitForFinished(3000)) {
    process_.kill();
    process_.waitForFinished(3000);
  }
}

bool SimProcess::start(const QString& address, const QStringList& arguments, quint16 port, SimPace pace) {
  const QString program = QProcessEnvironment::systemEnvironment().value("ZORVIK_BIN_DIR") + "/zorvik-termsim";
  process_.setProcessChannelMode(QProcess::SeparateChannels);
  QStringList pacing;
  if (pace == SimPace::full_speed) pacing << "--full-speed";
  start_test_child(process_, program,
                   QStringList{"--listen", address, "--port", QString::number(port)} + pacing + arguments);
  if (!process_.waitForStarted(5000)) {
    errors_ = "cannot start " + program;
    return false;
  }
  QByteArray output;
  const QDeadlineTimer deadline(10000);
  // Output may arrive in pieces, so it is gathered until the first line is whole; one deadline of
  // 10 s covers all the reads together.
  while (!output.contains('\n') && !deadline.hasExpired()) {
    if (!process_.waitForReadyRead(static_cast<int>(deadline.remainingTime()))) break;
    output += process_.readAllStandardOutput();
  }
  const QString line = QString::fromUtf8(output).section('\n', 0, 0).trimmed();
  // "listening on ADDR:PORT"; a simulator that also serves UDP may word it differently, and a
  // fixed port needs no reading.
  if (!line.startsWith("listening on") || !line.contains(address + ":")) {
    errors_ = line + QString::fromUtf8(process_.readAllStandardError());
    return false;
  }
  port_ = port != 0 ? port : line.section(':', -1).section(' ', 0, 0).toUShort();
  return port_ != 0;
}

bool simulator_has(const QString& flag) {
  // The help text is fetched once per test process and kept for later calls.
  static const QString text = [] {
    QProcess help;
    help.start(QProcessEnvironment::systemEnvironment().value("ZORVIK_BIN_DIR") + "/zorvik-termsim", {"--help"});
    help.waitForFinished(5000);
    return QString::fromUtf8(help.readAllStandardOutput() + help.readAllStandardError());
  }();
  // --rate is not found in --rate-limit, since neither a word character nor a hyphen may follow
  // the flag.
  return QRegularExpression("(^|[\\s\\[|])" + QRegularExpression::escape(flag) + "(?![\\w-])").match(text).hasMatch();
}

bool write_punch_file(const QString& path, const QList<SimPunchLine>& punches) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  QByteArray text;
  for (const SimPunchLine& punch : punches) text += (punch.user_id + "," + punch.time + "\n").toUtf8();
  return file.write(text) == text.size();
}
