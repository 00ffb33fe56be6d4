// zorvik-probe's command line: bad arguments are refused with the usage lines, --help shows
// them, and a sweep on loopback prints only what answered. Nothing listens on port 4370 (TCP or
// UDP) in 127.0.20.0/24, so every answering address is "Off", and `punches` names each listed
// terminal it could not read, with the reason, and exits 1.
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
    QTest::newRow("option of another command") << QStringList{"punches", "127.0.20.1", "--last-date", "x"};
    QTest::newRow("payload without last date") << QStringList{"payload", "127.0.20.1"};
    QTest::newRow("doubled payload option")
        << QStringList{"payload", "127.0.20.1", "--last-date", "2024-01-01 00:00:00", "--reset", "no", "--reset", "no"};
    QTest::newRow("single dash") << QStringList{"devices", "127.0.20.1", "-comm-key", "4"};
  }
  void badArguments_exit2WithUsage() {
    QFETCH(QStringList, arguments);
    const Run run = probe(arguments);
    QCOMPARE(run.exit_code, 2);
    QVERIFY2(run.err.startsWith("usage: zorvik-probe "), run.err.constData());
    QVERIFY(run.out.isEmpty());
  }

  void help_printsUsageAndExits0() {
    const Run run = probe({"--help"});
    QCOMPARE(run.exit_code, 0);
    QVERIFY2(run.out.startsWith("usage: zorvik-probe devices LIST"), run.out.constData());
    QVERIFY(run.out.contains("--comm-key"));
    QVERIFY(run.err.isEmpty());
  }

  void sweep_printsOnlyWhatAnswered_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("out");
    QTest::newRow("devices, nothing usable") << QStringList{"devices", "= 127.0.20.1=127.0.20.2\n="} << QByteArray();
    QTest::newRow("punches, nothing usable") << QStringList{"punches", ""} << QByteArray();
    QTest::newRow("devices in sweep order, with a key")
        << QStringList{"devices", "127.0.20.2= 127.0.20.3=127.0.20.1", "--comm-key", "12345"}
        << QByteArray(
               "{\"ip\": \"127.0.20.2\", \"serial\": \"0\", \"name\": \"N/A\", \"status\": \"Off\"}\n"
               "{\"ip\": \"127.0.20.1\", \"serial\": \"0\", \"name\": \"N/A\", \"status\": \"Off\"}\n");
    QTest::newRow("devices, key as --comm-key=N")
        << QStringList{"devices", "127.0.20.4", "--comm-key=7"}
        << QByteArray("{\"ip\": \"127.0.20.4\", \"serial\": \"0\", \"name\": \"N/A\", \"status\": \"Off\"}\n");
  }
  void sweep_printsOnlyWhatAnswered() {
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, out);
    const Run run = probe(arguments);
    if (run.exit_code == 1 && run.err.contains("ICMP")) QSKIP(run.err.constData());
    QCOMPARE(run.exit_code, 0);
    QCOMPARE(run.out, out);
  }

  // Every listed terminal that could not be read is named with its reason, in list order; the
  // exit status is 1.
  void punches_namesEachUnreadTerminal_data() {
    QTest::addColumn<QString>("list");
    QTest::addColumn<QByteArray>("err");
    QTest::newRow("port closed") << "127.0.20.1" << QByteArray("zorvik-probe: 127.0.20.1: port 4370 closed\n");
    QTest::newRow("no echo, then closed")
        << "127.0.20.5 =127.0.20.6"
        << QByteArray("zorvik-probe: 127.0.20.5 : no reply to ping\nzorvik-probe: 127.0.20.6: port 4370 closed\n");
  }
  void punches_namesEachUnreadTerminal() {
    QFETCH(QString, list);
    QFETCH(QByteArray, err);
    const Run run = probe({"punches", list});
    if (run.exit_code == 1 && run.err.contains("ICMP")) QSKIP(run.err.constData());
    QCOMPARE(run.exit_code, 1);
    QCOMPARE(run.out, QByteArray());
    QCOMPARE(run.err, err);
  }
};

QTEST_GUILESS_MAIN(ProbeCommandLineTest)
#include "tst_ProbeCommandLine.moc"
