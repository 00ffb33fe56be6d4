// zorvik-probe's command line: bad arguments are refused with the usage lines, and a sweep on
// loopback prints only what answered. Nothing listens on port 4370 in 127.0.20.0/24, so every
// answering address is "Off" and has no punches.
#include <QtTest>

namespace {

struct Run {
  int exit_code = -1;
  QByteArray out;
  QByteArray err;
};

Run probe(const QStringList& arguments) {
  const QString program = qEnvironmentVariable("ZORVIK_BIN_DIR") + QStringLiteral("/zorvik-probe");
  QProcess process;
  QTemporaryDir config;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
  process.setProcessEnvironment(environment);
  process.start(program, arguments);
  if (!process.waitForFinished(30000)) {
    process.kill();
    process.waitForFinished();
    return {};
  }
  return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, process.readAllStandardOutput(),
          process.readAllStandardError()};
}

}  // namespace

class ProbeCommandLineTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    QVERIFY2(QFileInfo(qEnvironmentVariable("ZORVIK_BIN_DIR") + "/zorvik-probe").isExecutable(),
             "zorvik-probe is not built");
  }

  void badArguments_exit2WithUsage_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("nothing") << QStringList{};
    QTest::newRow("unknown subcommand") << QStringList{"frobnicate", "127.0.20.1"};
    QTest::newRow("devices without list") << QStringList{"devices"};
    QTest::newRow("punches without list") << QStringList{"punches"};
    QTest::newRow("two lists") << QStringList{"devices", "127.0.20.1", "127.0.20.2"};
    QTest::newRow("key without value") << QStringList{"devices", "127.0.20.1", "--comm-key"};
    QTest::newRow("key not a number") << QStringList{"devices", "127.0.20.1", "--comm-key", "12a"};
    QTest::newRow("negative key") << QStringList{"punches", "127.0.20.1", "--comm-key", "-1"};
    QTest::newRow("key too large") << QStringList{"devices", "127.0.20.1", "--comm-key", "99999999999"};
    QTest::newRow("unknown option") << QStringList{"devices", "127.0.20.1", "--verbose"};
  }
  void badArguments_exit2WithUsage() {
    QFETCH(QStringList, arguments);
    const Run run = probe(arguments);
    QCOMPARE(run.exit_code, 2);
    QVERIFY2(run.err.startsWith("usage: zorvik-probe "), run.err.constData());
    QVERIFY(run.out.isEmpty());
  }

  void sweep_printsOnlyWhatAnswered_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("out");
    QTest::newRow("devices, nothing usable") << QStringList{"devices", "= 127.0.20.1=127.0.20.2\n="} << QByteArray();
    QTest::newRow("punches, nothing usable") << QStringList{"punches", ""} << QByteArray();
    QTest::newRow("devices in sweep order, with a key")
        << QStringList{"devices", "127.0.20.2= 127.0.20.3=127.0.20.1", "--comm-key", "12345"}
        << QByteArray("{\"ip\": \"127.0.20.2\", \"serial\": \"0\", \"name\": \"N/A\", \"status\": \"Off\"}\n"
                      "{\"ip\": \"127.0.20.1\", \"serial\": \"0\", \"name\": \"N/A\", \"status\": \"Off\"}\n");
    QTest::newRow("punches from terminals that refuse") << QStringList{"punches", "127.0.20.1"} << QByteArray();
  }
  void sweep_printsOnlyWhatAnswered() {
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, out);
    const Run run = probe(arguments);
    if (run.exit_code == 1 && run.err.contains("ICMP")) QSKIP(run.err.constData());
    QCOMPARE(run.exit_code, 0);
    QCOMPARE(run.out, out);
  }
};

QTEST_GUILESS_MAIN(ProbeCommandLineTest)
#include "tst_ProbeCommandLine.moc"
