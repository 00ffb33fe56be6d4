// A child started through start_test_child ends when the process that started it is killed; one
// started plainly outlives it (which is what the simulators did when a test crashed). The middle
// process is this program again (`--start-and-wait MODE PIDFILE`): it starts `sleep` and writes
// its pid to PIDFILE; the test kills the middle one hard and watches the sleeper.
#include <QtTest>

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <csignal>
#include <cstring>

#include "support/TestChild.h"

namespace {

int start_and_wait(const char* mode, const char* pid_file) {
  QProcess sleeper;
  if (std::strcmp(mode, "tied") == 0) start_test_child(sleeper, "sleep", {"60"});
  else sleeper.start("sleep", {"60"});
  if (!sleeper.waitForStarted(5000)) return 1;
  QFile file(QString::fromLocal8Bit(pid_file));
  if (!file.open(QIODevice::WriteOnly)) return 1;
  file.write(QByteArray::number(sleeper.processId()));
  file.close();
  sleeper.waitForFinished(-1);  // killed before it gets here
  return 0;
}

// Running, and not a zombie waiting for its new parent to reap it.
bool alive(qint64 pid) {
  QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
  if (!stat.open(QIODevice::ReadOnly)) return false;
  const QByteArray text = stat.readAll();
  const qsizetype after_name = text.lastIndexOf(')');
  return after_name > 0 && text.mid(after_name + 2, 1) != "Z";
}

}  // namespace

class TestChildrenEndTest : public QObject {
  Q_OBJECT

 private slots:
  void killedStarter_data() {
    QTest::addColumn<QString>("mode");
    QTest::addColumn<bool>("outlives");
    QTest::newRow("started as a test child") << "tied" << false;
    QTest::newRow("started plainly") << "plain" << true;
  }
  void killedStarter() {
    QFETCH(QString, mode);
    QFETCH(bool, outlives);
    QTemporaryDir dir;
    const QString pid_file = dir.filePath("sleeper.pid");
    QProcess starter;
    start_test_child(starter, QCoreApplication::applicationFilePath(), {"--start-and-wait", mode, pid_file});
    QTRY_VERIFY_WITH_TIMEOUT(QFile(pid_file).size() > 0, 10000);
    QFile file(pid_file);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const qint64 sleeper = file.readAll().toLongLong();
    QVERIFY(sleeper > 0);
    QVERIFY(alive(sleeper));

    ::kill(static_cast<pid_t>(starter.processId()), SIGKILL);
    QVERIFY(starter.waitForFinished(5000));
    const QDeadlineTimer deadline(3000);
    while (alive(sleeper) && !deadline.hasExpired()) QTest::qWait(20);
    const bool still_running = alive(sleeper);
    if (still_running) ::kill(static_cast<pid_t>(sleeper), SIGKILL);  // ours, by its id
    QCOMPARE(still_running, outlives);
  }
};

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--start-and-wait") == 0) {
    QCoreApplication app(argc, argv);
    return start_and_wait(argv[2], argv[3]);
  }
  QCoreApplication app(argc, argv);
  TestChildrenEndTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_test_children_end.moc"
