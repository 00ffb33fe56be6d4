// One client per settings location, as the operator meets it: the real program started twice,
// each start with its own settings folder (XDG_CONFIG_HOME) and runtime folder
// (XDG_RUNTIME_DIR) as the case gives, and zorvik-quit asking a running client to end.
#include <QtTest>

#include <QProcess>
#include <QTemporaryDir>

#include <memory>

#include "platform/instance/HolderProcess.h"

namespace {

QString program(const char* name) { return qEnvironmentVariable("ZORVIK_BIN_DIR") + QLatin1Char('/') + name; }

QString private_folder(const QTemporaryDir& dir, const QString& name) {
  const QString folder = dir.filePath(name);
  QDir().mkpath(folder);
  QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  return folder;
}

// One start of a program with these settings and runtime folders, killed by its pid at the end.
class Start {
 public:
  Start(const char* name, const QString& config_home, const QString& runtime, const QStringList& arguments = {},
        const QString& end_stall_ms = {}) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!end_stall_ms.isEmpty()) env.insert("ZORVIK_END_STALL_MS_FOR_TESTS", end_stall_ms);
    env.insert("XDG_CONFIG_HOME", config_home);
    env.insert("XDG_DATA_HOME", config_home + "/data");  // the client's journal and event log
    env.insert("XDG_RUNTIME_DIR", runtime);
    env.insert("QT_QPA_PLATFORM", "offscreen");
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(qEnvironmentVariable("ZORVIK_SOURCE_DIR", QDir::currentPath()));
    process.start(program(name), arguments);
  }
  ~Start() {
    if (process.state() == QProcess::NotRunning) return;
    process.kill();
    process.waitForFinished(5000);
  }
  QProcess process;
};

// The lock a running client holds, beside its settings file.
QString lock_file(const QString& config_home) { return config_home + "/Company/Veltrane.conf.instance.lock"; }

qint64 lock_holder(const QString& config_home) {
  qint64 pid = 0;
  QString host, application;
  return QLockFile(lock_file(config_home)).getLockInfo(&pid, &host, &application) ? pid : 0;
}

// True once the client started as `start` holds the instance of the settings in `config_home`.
bool holds(Start& start, const QString& config_home) {
  QDeadlineTimer deadline(20000);
  while (lock_holder(config_home) != start.process.processId()) {
    if (deadline.hasExpired() || start.process.state() == QProcess::NotRunning) return false;
    start.process.waitForFinished(50);
  }
  return true;
}

// A later start that showed the running client's window and ended.
void hands_over(Start& later) {
  QVERIFY2(later.process.waitForFinished(20000), "a second client runs on the same settings");
  QCOMPARE(later.process.exitStatus(), QProcess::NormalExit);
  QVERIFY2(later.process.exitCode() == 0, later.process.readAllStandardError().constData());
}

}  // namespace

class InstanceStartupTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    QVERIFY(QFile::exists(program("zorvik")));
    QVERIFY(QFile::exists(program("zorvik-quit")));
  }

  void secondStart_runsOnlyForOtherSettings_data() {
    QTest::addColumn<bool>("same_settings");
    QTest::addColumn<bool>("same_runtime_folder");
    QTest::newRow("two settings locations, one runtime folder: two clients") << false << true;
    QTest::newRow("two settings locations, two runtime folders: two clients") << false << false;
    QTest::newRow("one settings location, one runtime folder: one client") << true << true;
    QTest::newRow("one settings location, two runtime folders: one client") << true << false;
  }
  void secondStart_runsOnlyForOtherSettings() {
    QFETCH(bool, same_settings);
    QFETCH(bool, same_runtime_folder);
    QTemporaryDir dir;
    const QString first_config = private_folder(dir, "config-1");
    const QString second_config = same_settings ? first_config : private_folder(dir, "config-2");
    const QString first_runtime = private_folder(dir, "runtime-1");
    const QString second_runtime = same_runtime_folder ? first_runtime : private_folder(dir, "runtime-2");

    Start first("zorvik", first_config, first_runtime);
    QVERIFY2(holds(first, first_config), first.process.readAllStandardError().constData());
    Start second("zorvik", second_config, second_runtime);
    if (same_settings) {
      hands_over(second);
      if (QTest::currentTestFailed()) return;
      QCOMPARE(first.process.state(), QProcess::Running);
      QVERIFY(holds(first, first_config));
    } else {
      QVERIFY2(holds(second, second_config), second.process.readAllStandardError().constData());
      QVERIFY(holds(first, first_config));
      // Each is reached by what asks for its own settings: the first quits, the second shows.
      Start quit("zorvik-quit", first_config, first_runtime, {"--wait", "20"});
      QVERIFY(quit.process.waitForFinished(30000));
      QVERIFY2(quit.process.exitCode() == 0, quit.process.readAllStandardError().constData());
      QVERIFY(first.process.waitForFinished(5000) || first.process.state() == QProcess::NotRunning);
      QCOMPARE(second.process.state(), QProcess::Running);
      Start to_second("zorvik", second_config, second_runtime);
      hands_over(to_second);
    }
  }

  void quitProgram_endsTheRunningClient_data() {
    QTest::addColumn<bool>("running");
    QTest::addColumn<bool>("same_runtime_folder");
    QTest::addColumn<int>("status");
    // The client's orderly end held up (ms) as by a step that does not return: it still ends
    // within its bound, well inside zorvik-quit's wait.
    QTest::addColumn<QString>("end_stall_ms");
    QTest::newRow("running") << true << true << 0 << QString();
    QTest::newRow("running, asked from another runtime folder") << true << false << 0 << QString();
    QTest::newRow("not running") << false << true << 3 << QString();
    QTest::newRow("running, its orderly end held up") << true << true << 0 << QStringLiteral("600000");
  }
  void quitProgram_endsTheRunningClient() {
    QFETCH(bool, running);
    QFETCH(bool, same_runtime_folder);
    QFETCH(int, status);
    QFETCH(QString, end_stall_ms);
    QTemporaryDir dir;
    const QString config = private_folder(dir, "config");
    const QString runtime = private_folder(dir, "runtime-client");
    std::unique_ptr<Start> client;
    if (running) {
      client = std::make_unique<Start>("zorvik", config, runtime, QStringList(), end_stall_ms);
      QVERIFY2(holds(*client, config), client->process.readAllStandardError().constData());
    }
    Start quit("zorvik-quit", config, same_runtime_folder ? runtime : private_folder(dir, "runtime-quit"),
               {"--wait", "20"});
    QVERIFY(quit.process.waitForFinished(30000));
    QVERIFY2(quit.process.exitCode() == status, quit.process.readAllStandardError().constData());
    if (!running) return;
    // Gone before zorvik-quit said so, and ended as Quit ends it. Its end is looked at directly:
    // this process may hear of it later (a sanitizer holds the child's signal back).
    const qint64 pid = client->process.processId();
    QVERIFY(pid == 0 || instance::wait_for_end(pid, 0));
    QVERIFY(client->process.waitForFinished(10000) || client->process.state() == QProcess::NotRunning);
    QCOMPARE(client->process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(client->process.exitCode(), 0);
  }

  // A second asker while the client is ending already (its orderly end held up, so that it
  // listens but answers nothing until its end bound ends it): the client's end is its answer.
  void quitProgram_clientEndingBeforeItAnswers_hasQuit() {
    QTemporaryDir dir;
    const QString config = private_folder(dir, "config");
    const QString runtime = private_folder(dir, "runtime-client");
    Start client("zorvik", config, runtime, QStringList(), QStringLiteral("600000"));
    QVERIFY2(holds(client, config), client.process.readAllStandardError().constData());
    Start first("zorvik-quit", config, runtime, {"--wait", "60"});
    const auto ending = [log = config + "/data/Company/Veltrane/zorvik.log"] {
      QFile file(log);
      return file.open(QIODevice::ReadOnly) && file.readAll().contains("Ending: asked to quit");
    };
    QTRY_VERIFY_WITH_TIMEOUT(ending(), 20000);
    Start second("zorvik-quit", config, runtime, {"--wait", "60"});
    QVERIFY(second.process.waitForFinished(50000));
    QVERIFY2(second.process.exitCode() == 0, second.process.readAllStandardError().constData());
    QVERIFY(first.process.waitForFinished(20000));
    QCOMPARE(first.process.exitCode(), 0);
  }
};

QTEST_GUILESS_MAIN(InstanceStartupTest)
#include "tst_instance_startup.moc"
