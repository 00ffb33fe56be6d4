// zorvik-termsim's command line: the usage text, the exit status for a bad switch, the punch
// file's dates (any the terminal's clock can pack, nothing beyond).
#include <QtTest>

#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

namespace {

// ZORVIK_BIN_DIR must name the folder of the built simulator. Unset, the path becomes
// "/zorvik-termsim"; if nothing starts from there, run() returns its status of -1.
QString simulator() { return QProcessEnvironment::systemEnvironment().value("ZORVIK_BIN_DIR") + "/zorvik-termsim"; }

struct Run {
  // Stays -1 when the program never started and is set to -1 when a signal ended it, so neither
  // case can pass for one of the exit codes 0, 1 and 2 the tests expect.
  int status = -1;
  QString out;
  QString err;
};

// Runs the simulator to its end; one that starts serving is stopped once it says it listens.
Run run(const QStringList& arguments) {
  QProcess process;
  process.start(simulator(), arguments);
  Run result;
  if (!process.waitForStarted(5000)) return result;
  QByteArray out;
  // Output comes in pieces, so the newline is awaited too; otherwise the program could be stopped
  // with its address line half read.
  const auto serving = [&] { return out.startsWith("listening on ") && out.contains('\n'); };
  while (process.state() == QProcess::Running && !serving()) {
    // The wait is kept to 200 ms so that the loop looks at the process state again even when
    // nothing is printed.
    process.waitForReadyRead(200);
    out += process.readAllStandardOutput();
  }
  // The loop also ends when the program exits by itself, as after --help or a bad switch; then
  // there is nothing to stop.
  if (process.state() == QProcess::Running) {
    process.terminate();  // SIGTERM to our child's pid
    process.waitForFinished(5000);
  }
  // Picks up what was printed between the last read in the loop and the exit.
  out += process.readAllStandardOutput();
  // A program that dies of the SIGTERM counts as a crash and gives -1. Status 0 after serving
  // therefore means that it caught the signal and left normally.
  result.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  result.out = QString::fromUtf8(out);
  result.err = QString::fromUtf8(process.readAllStandardError());
  return result;
}

}  // namespace

// The simulator is tested from outside, as a separate process: each test judges it by exit status,
// standard output and standard error as run() collects them.
class TermsimCommandLineTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir dir_;

 private slots:
  void helpListsEverySwitchAndSucceeds() {
    const Run help = run({"--help"});
    QCOMPARE(help.status, 0);
    // This list is kept by hand: a switch missing from the help is noticed only if it is named
    // here.
    const QStringList switches = {"--listen",
                                  "--port",
                                  "--udp",
                                  "--udp-also",
                                  "--name",
                                  "--serial",
                                  "--comm-key",
                                  "--record-size",
                                  "--fragment-size",
                                  "--direct-threshold",
                                  "--punches",
                                  "--generate",
                                  "--clock-offset",
                                  "--add-punch-every-ms",
                                  "--drop-oldest-when-full",
                                  "--frame-gap-ms",
                                  "--rate",
                                  "--prepare-delay-ms",
                                  "--single-session",
                                  "--refuse",
                                  "--drop-after-bytes",
                                  "--delay-ms",
                                  "--split-writes",
                                  "--coalesce",
                                  "--zero-counts",
                                  "--no-trailing-ack",
                                  "--refuse-offset-reads",
                                  "--drop-every",
                                  "--drop-percent",
                                  "--drop-seed",
                                  "--full-speed",
                                  "--first-frame-timeout-ms",
                                  "--trace"};
    // The character after the name must be a space or a line end. A plain search for "--udp" would
    // also be satisfied by "--udp-also", and "--refuse" by "--refuse-offset-reads".
    for (const QString& name : switches)
      QVERIFY2(help.out.contains(name + " ") || help.out.contains(name + "\n"), qPrintable(name));
  }

  void badCommandLineExitsTwoWithUsage_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("reason");
    // A command line that is valid by itself, so what a row adds is the only thing wrong with it.
    // Port 0 lets the system choose a free port. The rows about a missing address and a port out
    // of range spell out their own arguments instead.
    const QStringList listen = {"--listen", "127.0.20.2", "--port", "0"};
    QTest::newRow("unknown switch") << listen + QStringList{"--bogus"} << "bogus";
    QTest::newRow("no listen address") << QStringList{"--port", "0"} << "--listen";
    QTest::newRow("missing value") << listen + QStringList{"--frame-gap-ms"} << "frame-gap-ms";
    QTest::newRow("gap not a number") << listen + QStringList{"--frame-gap-ms", "2ms"} << "frame-gap-ms";
    QTest::newRow("negative gap") << listen + QStringList{"--frame-gap-ms", "-1"} << "frame-gap-ms";
    QTest::newRow("zero rate") << listen + QStringList{"--rate", "0"} << "rate";
    QTest::newRow("rate not a number") << listen + QStringList{"--rate", "fast"} << "rate";
    QTest::newRow("prepare delay too long")
        << listen + QStringList{"--prepare-delay-ms", "600001"} << "prepare-delay-ms";
    QTest::newRow("clock offset not a number") << listen + QStringList{"--clock-offset", "1h"} << "clock-offset";
    // 9999999999 seconds are about 317 years, and also more than 32 bits can hold.
    QTest::newRow("clock offset beyond two centuries")
        << listen + QStringList{"--clock-offset", "9999999999"} << "clock-offset";
    QTest::newRow("empty log capacity") << listen + QStringList{"--drop-oldest-when-full", "0"}
                                        << "drop-oldest-when-full";
    // The two switches are refused only as a pair; everyNewSwitchIsTaken passes --udp-also without
    // --udp.
    QTest::newRow("udp twice") << listen + QStringList{"--udp", "--udp-also"} << "exclude";
    QTest::newRow("punches and generate")
        << listen + QStringList{"--punches", "x.csv", "--generate", "1,1,1,1"} << "exclude";
    QTest::newRow("every datagram lost") << listen + QStringList{"--drop-every", "1"} << "drop-every";
    QTest::newRow("no loss in percent") << listen + QStringList{"--drop-percent", "0"} << "drop-percent";
    QTest::newRow("most datagrams lost") << listen + QStringList{"--drop-percent", "60"} << "drop-percent";
    QTest::newRow("record size 41") << listen + QStringList{"--record-size", "41"} << "record-size";
    QTest::newRow("port beyond 65535") << QStringList{"--listen", "127.0.20.2", "--port", "65536"} << "port";
    QTest::newRow("stray argument") << listen + QStringList{"extra"} << "extra";
  }

  void badCommandLineExitsTwoWithUsage() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, reason);
    const Run bad = run(arguments);
    QCOMPARE(bad.status, 2);
    QVERIFY2(bad.err.contains(reason), qPrintable(bad.err));
    // Looking for a switch name besides "Usage:" shows that the list of switches was printed and
    // not just a heading.
    QVERIFY2(bad.err.contains("Usage:") && bad.err.contains("--frame-gap-ms"), qPrintable(bad.err));
    // Usage for a bad command line belongs on standard error. Empty standard output also shows
    // that the simulator never announced an address.
    QVERIFY(bad.out.isEmpty());
  }

  // One run takes all these switches together, so it also shows that they can be combined. The
  // values cover edge cases: a gap of 0, fractions for rate and loss, and an offset of -3600,
  // which must be read as a value although it starts with a dash.
  void everyNewSwitchIsTaken() {
    const Run good = run({"--listen",
                          "127.0.20.3",
                          "--port",
                          "0",
                          "--frame-gap-ms",
                          "0",
                          "--rate",
                          "2.5",
                          "--prepare-delay-ms",
                          "10",
                          "--single-session",
                          "--udp-also",
                          "--clock-offset",
                          "-3600",
                          "--add-punch-every-ms",
                          "1000",
                          "--drop-oldest-when-full",
                          "10",
                          "--full-speed",
                          "--no-trailing-ack",
                          "--refuse-offset-reads",
                          "--drop-percent",
                          "0.5",
                          "--drop-seed",
                          "3"});
    QVERIFY2(good.out.startsWith("listening on 127.0.20.3:"), qPrintable(good.out + good.err));
    // run() ends a serving simulator with SIGTERM, so this also checks that it shuts down in
    // order.
    QCOMPARE(good.status, 0);
  }

  // The terminal packs every month as 31 days; it holds such dates, and far-future ones, up to
  // the largest packed value.
  void punchFileDates_data() {
    QTest::addColumn<QString>("time");
    QTest::addColumn<bool>("taken");
    QTest::newRow("real date") << "2024-02-29 08:00:00" << true;
    QTest::newRow("far future") << "2063-11-30 23:59:59" << true;
    // No real date, but it fits a calendar in which every month has 31 days; day 32 further down
    // does not.
    QTest::newRow("thirtieth of february") << "2025-02-30 21:12:20" << true;
    QTest::newRow("thirty-first of june") << "2024-06-31 12:00:00" << true;
    QTest::newRow("clock reset") << "2000-01-01 00:00:00" << true;
    // Counted from 2000 in 31-day months, this is 133 years of 372 days, 7 months and 17 days, or
    // 49710 days. With 23295 seconds for 06:28:15 that makes 4294967295, the largest 32-bit value,
    // so one second more cannot be packed.
    QTest::newRow("largest packed time") << "2133-08-18 06:28:15" << true;
    QTest::newRow("one second beyond") << "2133-08-18 06:28:16" << false;
    QTest::newRow("later in 2133") << "2133-12-01 00:00:00" << false;
    QTest::newRow("before 2000") << "1999-12-31 23:59:59" << false;
    QTest::newRow("day 32") << "2024-01-32 00:00:00" << false;
    QTest::newRow("month 13") << "2024-13-01 00:00:00" << false;
    QTest::newRow("hour 24") << "2024-01-01 24:00:00" << false;
    QTest::newRow("month xx") << "2063-xx-01 00:00:00" << false;
  }

  void punchFileDates() {
    QFETCH(QString, time);
    QFETCH(bool, taken);
    // The row's name goes into the file name, so each row writes a file of its own.
    const QString path = dir_.filePath(QString("punch-%1.csv").arg(QTest::currentDataTag()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(("1001,2024-01-02 03:04:05\n1002," + time + "\n").toUtf8());
    // Closed before the simulator starts, as buffered bytes might otherwise not be in the file yet
    // when the other process reads it.
    file.close();
    const Run sim = run({"--listen", "127.0.20.4", "--port", "0", "--punches", path});
    if (taken) {
      QVERIFY2(sim.out.startsWith("listening on"), qPrintable(sim.err));
    } else {
      // A punch file that can't be read as punches ends with status 1, apart from the 2 of a bad
      // command line.
      QCOMPARE(sim.status, 1);
      QVERIFY2(sim.err.contains(":2: not a punch"), qPrintable(sim.err));
    }
  }
};

// Runs on a QCoreApplication, so no display is needed. The .moc include has to follow, because the
// Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TermsimCommandLineTest)
#include "tst_termsim_command_line.moc"
