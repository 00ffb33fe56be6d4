// zorvik-probe's command line: bad arguments are refused with the usage lines, a text that is
// no address is refused before anything is sent, --help shows them, and on loopback every
// listed terminal gets a line. Runs in a network namespace of its own where 127.0.0.66 drops
// echoes (in-silent-netns.sh); nothing listens in 127.0.20.0/24 but the simulators started here:
// a terminal behind the silent address, one on port 4371, one at localhost, one without a serial.
// `punches` names each listed terminal it could not read, with the reason, and exits 1.
#include <QtTest>

#include "support/SimProcess.h"

namespace {

// Set by in-silent-netns.sh: the address whose echoes the namespace drops.
QString silent_address() { return qEnvironmentVariable("ZORVIK_SILENT_ADDRESS"); }

// Builds the expected line byte for byte, spaces and field order included, since the output is
// compared whole. The reason field is left out when empty, not written as an empty string. Values
// are put in without escaping, so they must hold no quotes or backslashes.
QByteArray device_line(const QString& ip, const char* serial, const char* name, const char* status,
                       const QString& reason = {}) {
  QByteArray line = "{\"ip\": \"" + ip.toUtf8() + "\", \"serial\": \"" + serial + "\", \"name\": \"" + name +
                    "\", \"status\": \"" + status + "\"";
  if (!reason.isEmpty()) line += ", \"reason\": \"" + reason.toUtf8() + "\"";
  return line + "}\n";
}

// An exit code of -1 stands for a program that did not end by itself, so it can match none of the
// codes 0, 1 and 2 that the tests expect.
struct Run {
  int exit_code = -1;
  QByteArray out;
  QByteArray err;
};

// Runs the built program once, with its two output streams kept apart, and returns after it has
// ended.
Run probe(const QStringList& arguments) {
  const QString program = qEnvironmentVariable("ZORVIK_BIN_DIR") + QStringLiteral("/zorvik-probe");
  QProcess process;
  QTemporaryDir config;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  // An empty configuration directory for each run, so that settings of the user who runs the tests
  // cannot change the result. It is removed when this function returns, after the program has
  // ended.
  environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
  process.setProcessEnvironment(environment);
  process.start(program, arguments);
  // The minute has to cover the slowest row, a terminal that prepares its log for 10 s. On timeout
  // the program is killed and waited for, so that it does not outlive the test.
  if (!process.waitForFinished(60000)) {
    process.kill();
    process.waitForFinished();
    return {};
  }
  // After a crash exitCode() has no meaning, so it is replaced by -1.
  return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, process.readAllStandardOutput(),
          process.readAllStandardError()};
}

}  // namespace

// The simulators that several rows share are members, started once before the first test and kept
// until the end. Tests that need a terminal with special behaviour start their own.
class ProbeCommandLineTest : public QObject {
  Q_OBJECT

  SimProcess on_own_port_, at_localhost_, without_serial_, behind_silent_;

 private slots:
  void initTestCase() {
    // Checked first, so that a missing program gives one clear message and not a failure in every
    // row.
    QVERIFY2(QFileInfo(qEnvironmentVariable("ZORVIK_BIN_DIR") + "/zorvik-probe").isExecutable(),
             "zorvik-probe is not built");
    QVERIFY2(on_own_port_.start("127.0.20.7", {"--serial", "S7", "--name", "N7"}, 4371),
             qPrintable(on_own_port_.errors()));
    QVERIFY2(at_localhost_.start("127.0.0.1", {"--serial", "SL", "--name", "NL"}, 4370),
             qPrintable(at_localhost_.errors()));
    // An empty serial stands for a terminal that gives none; the devices test expects it to be
    // listed all the same.
    QVERIFY2(without_serial_.start("127.0.20.8", {"--serial", "", "--name", "N8"}, 4370),
             qPrintable(without_serial_.errors()));
    // The variable is set only inside the prepared namespace. Elsewhere this simulator is not
    // started, and the rows that need it skip themselves.
    if (!silent_address().isEmpty()) {
      // The log generated here comes to two punches, the number that the "no echo, read anyway"
      // row counts.
      QVERIFY2(behind_silent_.start(silent_address(), {"--serial", "S66", "--name", "N66", "--generate", "1,1,2,1"},
                                    4370),
               qPrintable(behind_silent_.errors()));
    }
  }

  // Covers what can be wrong with the shape of a command line: missing, doubled, unknown or
  // misplaced words and keys that are no plain number. Apart from the row without arguments, each
  // one breaks a single thing.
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
    // Digits alone are not enough: this number is above 4294967295, the largest that 32 bits hold.
    QTest::newRow("key too large") << QStringList{"devices", "127.0.20.1", "--comm-key", "99999999999"};
    QTest::newRow("unknown option") << QStringList{"devices", "127.0.20.1", "--verbose"};
    // The option itself exists, but it belongs to `payload`; each command accepts only its own
    // options.
    QTest::newRow("option of another command") << QStringList{"punches", "127.0.20.1", "--last-date", "x"};
    QTest::newRow("payload without last date") << QStringList{"payload", "127.0.20.1"};
    QTest::newRow("doubled payload option")
        << QStringList{"payload", "127.0.20.1", "--last-date", "2024-01-01 00:00:00", "--reset", "no", "--reset", "no"};
    QTest::newRow("single dash") << QStringList{"devices", "127.0.20.1", "-comm-key", "4"};
  }
  void badArguments_exit2WithUsage() {
    QFETCH(QStringList, arguments);
    const Run run = probe(arguments);
    // Exit code 2 means that the command line was refused; 1 is kept for terminals that could not
    // be read.
    QCOMPARE(run.exit_code, 2);
    QVERIFY2(run.err.startsWith("usage: zorvik-probe "), run.err.constData());
    // Nothing may go to stdout here, because whoever reads the lines of results there would take
    // the usage text for data.
    QVERIFY(run.out.isEmpty());
  }

  // Help that was asked for is a result, so it goes to stdout with exit code 0, the reverse of the
  // refused arguments above.
  void help_printsUsageAndExits0() {
    const Run run = probe({"--help"});
    QCOMPARE(run.exit_code, 0);
    QVERIFY2(run.out.startsWith("usage: zorvik-probe devices LIST"), run.out.constData());
    QVERIFY(run.out.contains("--comm-key"));
    QVERIFY(run.err.isEmpty());
  }

  // Whatever the list holds, nothing is echoed or connected to unless every piece is an address.
  void notAnAddress_exit2WithTheTextAndUsage_data() {
    QTest::addColumn<QString>("list");
    QTest::addColumn<QByteArray>("shown");
    QTest::newRow("a shell command after the address") << "127.0.0.1;id" << QByteArray("127.0.0.1;id");
    QTest::newRow("a shell substitution") << "$(id)" << QByteArray("$(id)");
    // The equals sign separates the pieces of a list. The first piece is a good address, yet the
    // whole list is refused, and the message shows only the bad piece.
    QTest::newRow("a program option") << "127.0.20.1=-c1" << QByteArray("-c1");
    // The message shows the first 60 bytes and the full length, so a huge argument cannot flood
    // the terminal. 100,000 bytes still fit in one argument, for which Linux allows 131,072.
    QTest::newRow("100,000 digits") << QString(100000, '7') << QByteArray(60, '7') + "... (100000 bytes)";
    // These are Arabic-Indic digits, which Unicode counts as digits; only the ASCII ones may make
    // up an address.
    QTest::newRow("non-ASCII digits") << QString::fromUtf8("\u0661\u0662\u0667.0.0.1")
                                      << QString::fromUtf8("\u0661\u0662\u0667.0.0.1").toUtf8();
    // The text is not trimmed: a space or line break at either end makes it no address.
    QTest::newRow("a space before the address") << " 127.0.20.3" << QByteArray(" 127.0.20.3");
    // The line break is shown as \x0a, which keeps the message on one line.
    QTest::newRow("a line break after it") << "127.0.20.1\n" << QByteArray("127.0.20.1\\x0a");
    // Together with the next row this marks the range of ports from both sides: 1 to 65535 are
    // accepted.
    QTest::newRow("port 0") << "127.0.20.1:0" << QByteArray("127.0.20.1:0");
    QTest::newRow("port 65536") << "127.0.20.1:65536" << QByteArray("127.0.20.1:65536");
    QTest::newRow("an octet above 255") << "127.0.20.256" << QByteArray("127.0.20.256");
  }
  void notAnAddress_exit2WithTheTextAndUsage() {
    QFETCH(QString, list);
    QFETCH(QByteArray, shown);
    for (const char* command : {"devices", "punches"}) {
      const Run run = probe({command, list});
      QCOMPARE(run.exit_code, 2);
      QVERIFY(run.out.isEmpty());
      // Without any line break indexOf() gives -1 and the line comes out empty, so the comparison
      // below fails as it should.
      const QByteArray first_line = run.err.left(run.err.indexOf('\n') + 1);
      QCOMPARE(first_line, "zorvik-probe: not an address: " + shown + " (an address, ADDR:PORT or a host name)\n");
      QVERIFY2(run.err.mid(first_line.size()).startsWith("usage: zorvik-probe "), run.err.constData());
    }
  }

  void devices_aLineForEveryListedTerminal_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("needsSilent");
    QTest::addColumn<QByteArray>("out");
    // A lone separator yields only empty pieces. These are skipped, and a list without terminals
    // is a success without output, not an error.
    QTest::newRow("devices, nothing listed") << QStringList{"devices", "="} << false << QByteArray();
    QTest::newRow("punches, nothing listed") << QStringList{"punches", ""} << false << QByteArray();
    // The higher address is listed first on purpose: sorted output would fail this row.
    QTest::newRow("devices in list order, with a key")
        << QStringList{"devices", "127.0.20.2=127.0.20.1", "--comm-key", "12345"} << false
        << device_line("127.0.20.2", "0", "N/A", "Off", "port 4370 closed") +
               device_line("127.0.20.1", "0", "N/A", "Off", "port 4370 closed");
    QTest::newRow("devices, key as --comm-key=N") << QStringList{"devices", "127.0.20.4", "--comm-key=7"} << false
                                                  << device_line("127.0.20.4", "0", "N/A", "Off", "port 4370 closed");
    // The same host with and without a port counts as two terminals, each reported under the text
    // it was listed by. Only the one on 4371 has something listening.
    QTest::newRow("a terminal on another port") << QStringList{"devices", "127.0.20.7:4371=127.0.20.7"} << false
                                                << device_line("127.0.20.7:4371", "S7", "N7", "Active") +
                                                       device_line("127.0.20.7", "0", "N/A", "Off", "port 4370 closed");
    QTest::newRow("a host name, with and without its port")
        << QStringList{"devices", "localhost=localhost:4370"} << false
        << device_line("localhost", "SL", "NL", "Active") + device_line("localhost:4370", "SL", "NL", "Active");
    // A reason can go with the status Active: the terminal was reached, and the text says what it
    // lacks.
    QTest::newRow("a terminal without a serial-number option")
        << QStringList{"devices", "127.0.20.8"} << false
        << device_line("127.0.20.8", "", "N8", "Active", "terminal has no serial number");
    // A missing echo does not decide the status. The terminal is still tried over TCP, and here it
    // answers.
    QTest::newRow("an address that drops echoes but serves TCP")
        << QStringList{"devices", silent_address()} << true
        << device_line(silent_address(), "S66", "N66", "Active", "no reply to ping");
    QTest::newRow("an address that drops echoes, nothing on its port")
        << QStringList{"devices", silent_address() + ":4372"} << true
        << device_line(silent_address() + ":4372", "0", "N/A", "Off", "no reply to ping, and port 4372 closed");
  }
  void devices_aLineForEveryListedTerminal() {
    QFETCH(QStringList, arguments);
    QFETCH(bool, needsSilent);
    QFETCH(QByteArray, out);
    // The rows are built even where the variable is empty, and their addresses then make no sense,
    // so this has to come before the program is run.
    if (needsSilent && silent_address().isEmpty()) QSKIP("no network namespace with a silent address here");
    const Run run = probe(arguments);
    // A system that does not let the program send echoes says nothing about the client, so the
    // test is skipped with the program's own message.
    if (run.exit_code == 1 && run.err.contains("ICMP")) QSKIP(run.err.constData());
    // Compared first, so that a failing run shows its error text and not just a different exit
    // code.
    QCOMPARE(run.err, QByteArray());
    QCOMPARE(run.exit_code, 0);
    QCOMPARE(run.out, out);
  }

  // Terminals that are slow, lossy or short of the protocol's letter are read exactly: every
  // record of the log comes out, once, and nothing is said on stderr.
  void punches_readsEachVariantExactly_data() {
    QTest::addColumn<QStringList>("simulator");
    QTest::addColumn<int>("port");
    QTest::addColumn<bool>("portInList");  // the piece names the port: ADDR:PORT
    QTest::addColumn<int>("records");
    // 20 times 50 times 2 gives the 2,000 records that the rows expect.
    const QStringList log{"--generate", "20,50,2,3"};  // 2,000 records: a chunked read
    QTest::newRow("ADDR:PORT, a terminal on another port") << log << 4373 << true << 2000;
    // The preparation takes twice the 5 s after which a silent terminal is given up, so the read
    // must outlast that limit while the log is being prepared.
    QTest::newRow("a 10 s preparation of the log")
        << log + QStringList{"--prepare-delay-ms", "10000"} << 4370 << false << 2000;
    QTest::newRow("refuses a first read that does not start at 0")
        << log + QStringList{"--refuse-offset-reads"} << 4370 << false << 2000;
    QTest::newRow("no acknowledgement after a chunk's fragments")
        << log + QStringList{"--no-trailing-ack", "--fragment-size", "1008"} << 4370 << false << 2000;
    QTest::newRow("UDP only, 1 % of the datagrams lost")
        << log + QStringList{"--udp", "--drop-percent", "1", "--drop-seed", "5"} << 4370 << false << 2000;
    QTest::newRow("UDP only, every 25th datagram lost, on another port")
        << log + QStringList{"--udp", "--drop-every", "25"} << 4374 << true << 2000;
    QTest::newRow("UDP only, junk datagrams among the replies")
        << log + QStringList{"--udp", "--junk-every-ms", "5"} << 4370 << false << 2000;
  }
  void punches_readsEachVariantExactly() {
    QFETCH(QStringList, simulator);
    QFETCH(int, port);
    QFETCH(bool, portInList);
    QFETCH(int, records);
    const QString address = QStringLiteral("127.0.20.30");
    // The rows share one address and mostly port 4370, so the simulator is local to the row: it
    // has to be gone before the next row starts its own.
    SimProcess terminal;
    QVERIFY2(terminal.start(address, simulator, static_cast<quint16>(port)), qPrintable(terminal.errors()));
    // The list's text is kept for the check at the end, since each line has to name the terminal
    // as it was listed, port included.
    const QString piece = portInList ? address + ":" + QString::number(port) : address;
    const Run run = probe({"punches", piece});
    QCOMPARE(run.err, QByteArray());
    QCOMPARE(run.exit_code, 0);
    // trimmed() takes off the last line break; without it split() would add an empty element and
    // 2,000 lines would count as 2,001.
    const QList<QByteArray> lines = run.out.trimmed().split('\n');
    // The count alone is not enough: one record lost and another read twice would still make 2,000
    // lines, but only 1,999 different ones, which the set below brings out.
    QCOMPARE(lines.size(), records);
    // Each record once: the generated log has no two punches of one user in one second.
    QCOMPARE(QSet<QByteArray>(lines.begin(), lines.end()).size(), records);
    QVERIFY2(lines.front().startsWith("{\"ip\": \"" + piece.toUtf8() + "\""), lines.front().constData());
  }

  // Datagrams that are no protocol frames keep no wait open: a terminal that answers neither its
  // TCP port nor in time on UDP, while stray datagrams keep coming, fails within the silence
  // limit, with the reason.
  void punches_junkDatagramsKeepNoReadAlive() {
    SimProcess terminal;
    // The answer is held back for 9 s, past the 5 s limit, while junk comes every 20 ms. If the
    // junk kept the wait open, the late answer would arrive and the read would not fail as it has
    // to.
    QVERIFY2(terminal.start("127.0.20.31", {"--udp-also", "--refuse", "--junk-every-ms", "20", "--delay-ms", "9000"},
                            4370),
             qPrintable(terminal.errors()));
    QElapsedTimer took;
    took.start();
    const Run run = probe({"punches", "127.0.20.31"});
    QCOMPARE(run.exit_code, 1);
    QVERIFY(run.out.isEmpty());
    QCOMPARE(run.err, QByteArray("zorvik-probe: 127.0.20.31: no answer to CONNECT within 5 s: another program may "
                                 "hold the terminal, or a menu is open on it\n"));
    // The time is only logged; what the test checks is the exit code and the reason.
    qInfo("the read ended after %lld ms", static_cast<long long>(took.elapsed()));
  }

  // Every listed terminal that could not be read is named with its reason, in list order, and
  // the exit status is 1; one read without an echo is read, and said so.
  void punches_namesEachUnreadTerminal_data() {
    QTest::addColumn<QString>("list");
    QTest::addColumn<bool>("needsSilent");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<int>("punchLines");
    QTest::addColumn<QByteArray>("err");
    QTest::newRow("port closed") << "127.0.20.1" << false << 1 << 0
                                 << QByteArray("zorvik-probe: 127.0.20.1: port 4370 closed\n");
    // Two failures in one list: both are named, the second terminal is tried in spite of the
    // first, and the exit code stays 1.
    QTest::newRow("no echo, then closed")
        << silent_address() + ":4372=127.0.20.6" << true << 1 << 0
        << "zorvik-probe: " + silent_address().toUtf8() +
               ":4372: no reply to ping, and port 4372 closed\nzorvik-probe: 127.0.20.6: port 4370 closed\n";
    // The note about the echo goes to stderr, but the log was read, so the exit code is 0 and both
    // punches are on stdout.
    QTest::newRow("no echo, read anyway")
        << silent_address() << true << 0 << 2
        << "zorvik-probe: " + silent_address().toUtf8() + ": no reply to ping, read anyway\n";
  }
  void punches_namesEachUnreadTerminal() {
    QFETCH(QString, list);
    QFETCH(bool, needsSilent);
    QFETCH(int, exitCode);
    QFETCH(int, punchLines);
    QFETCH(QByteArray, err);
    if (needsSilent && silent_address().isEmpty()) QSKIP("no network namespace with a silent address here");
    const Run run = probe({"punches", list});
    // The same way out as in the devices test, for systems where echoes cannot be sent.
    if (run.exit_code == 1 && run.err.contains("ICMP")) QSKIP(run.err.constData());
    QCOMPARE(run.exit_code, exitCode);
    // Every punch is one line ending in a line break, so counting the breaks counts the punches
    // and gives 0 for empty output.
    QCOMPARE(run.out.count('\n'), punchLines);
    QCOMPARE(run.err, err);
  }
};

// The simulators and the program under test are separate processes, so the test itself needs only
// a QCoreApplication and no display.
QTEST_GUILESS_MAIN(ProbeCommandLineTest)
#include "tst_ProbeCommandLine.moc"
