// Every development tool reads its command line the same way: --help prints the usage and ends
// with 0; a bad switch, a missing value, a stray or missing argument or a refused value prints
// the fault and the usage to standard error, does nothing else and ends with 2.
#include <QtTest>

namespace {

// The exit code stays -1 when the tool did not end by itself, which matches neither the 0 nor the
// 2 that the tests expect.
struct Run {
  int exit_code = -1;
  QString out, err;
};

// Runs one tool to its end and collects its output. The tool is looked up in the directory that
// ZORVIK_BIN_DIR names, so that variable must be set for the test.
Run run(const QString& tool, const QStringList& arguments) {
  QTemporaryDir runtime;  // made 0700, so Qt has nothing to say about it
  // The rest of the environment is inherited; only the runtime directory is replaced. Its
  // temporary directory is declared before the process and so outlives it.
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
  QProcess process;
  process.setProcessEnvironment(environment);
  process.start(qEnvironmentVariable("ZORVIK_BIN_DIR") + '/' + tool, arguments);
  // Also taken when the tool could not be started. The second wait lets a killed process be reaped
  // before its QProcess is destroyed.
  if (!process.waitForFinished(20000)) {
    process.kill();
    process.waitForFinished();
    return {};
  }
  // After a crash exitCode() means nothing, so it is used only for a normal exit.
  return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
          QString::fromLocal8Bit(process.readAllStandardOutput()),
          QString::fromLocal8Bit(process.readAllStandardError())};
}

}  // namespace

class ToolCommandLinesTest : public QObject {
  Q_OBJECT

  QTemporaryDir dir_;

  // A path inside the temporary directory that no run may create.
  QString untouched() const { return dir_.filePath(QStringLiteral("untouched")); }

 private slots:
  void help_printsUsageAndEndsWithZero_data() {
    QTest::addColumn<QString>("tool");
    QTest::addColumn<QString>("mentions");  // one of the tool's own switches or arguments
    QTest::newRow("devservice") << "zorvik-devservice"
                                << "--reply-status";
    QTest::newRow("seed-settings") << "zorvik-seed-settings"
                                   << "--comm-key";
    QTest::newRow("screenshots") << "zorvik-screenshots"
                                 << "OUTDIR";
  }
  // Both spellings must give the usage on standard output. Standard error has to stay empty, so
  // even a warning from Qt would fail the test.
  void help_printsUsageAndEndsWithZero() {
    QFETCH(QString, tool);
    QFETCH(QString, mentions);
    for (const QString help : {"--help", "-h"}) {
      const Run result = run(tool, {help});
      QCOMPARE(result.exit_code, 0);
      QVERIFY2(result.out.contains(QStringLiteral("Usage: ")), qPrintable(result.out));
      QVERIFY2(result.out.contains(mentions), qPrintable(result.out));
      QCOMPARE(result.err, QString());
    }
  }

  void badCommandLine_printsUsageAndEndsWithTwo_data() {
    QTest::addColumn<QString>("tool");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("fault");  // part of the message before the usage
    const QString dir = untouched();
    // Converts the literals to QString, because a streamed value must have exactly the type of its
    // column.
    const auto row = [](const char* name, const char* tool, const QStringList& arguments, const char* fault) {
      QTest::newRow(name) << QString::fromLatin1(tool) << arguments << QString::fromLatin1(fault);
    };
    // Apart from the one fault the line is complete and names the untouched path, so a tool that
    // started work before it had checked everything could leave a trace there.
    row("devservice: unknown switch", "zorvik-devservice", {"--db", dir, "--dump", "--bogus"}, "bogus");
    row("devservice: value missing", "zorvik-devservice", {"--port"}, "--port");
    row("devservice: stray argument", "zorvik-devservice", {"--db", dir, "--dump", "extra"}, "extra");
    row("devservice: port not a number", "zorvik-devservice", {"--port", "x"}, "--port");
    row("devservice: listen not loopback", "zorvik-devservice", {"--listen", "10.1.2.3"}, "loopback");
    row("devservice: dump without db", "zorvik-devservice", {"--dump"}, "--dump needs --db");
    row("devservice: answer delay not a number", "zorvik-devservice", {"--reply-after-ms", "soon"}, "--reply-after-ms");
    row("seed-settings: unknown switch", "zorvik-seed-settings", {"--config-dir", dir, "--bogus"}, "bogus");
    row("seed-settings: value missing", "zorvik-seed-settings", {"--config-dir"}, "--config-dir");
    row("seed-settings: stray argument", "zorvik-seed-settings", {"--config-dir", dir, "extra"}, "extra");
    row("seed-settings: no settings directory", "zorvik-seed-settings", {"--ips", "127.0.0.2"}, "--config-dir");
    row("seed-settings: key not a number", "zorvik-seed-settings", {"--config-dir", dir, "--comm-key", "x"},
        "--comm-key");
    row("screenshots: unknown switch", "zorvik-screenshots", {dir, "--bogus"}, "bogus");
    row("screenshots: no folder", "zorvik-screenshots", {}, "missing OUTDIR");
    row("screenshots: two folders", "zorvik-screenshots", {dir, dir + "2"}, "unexpected");
  }
  // Checks the exit code, the fault and the usage on standard error, an empty standard output and
  // that the path handed to the tool was not created.
  void badCommandLine_printsUsageAndEndsWithTwo() {
    QFETCH(QString, tool);
    QFETCH(QStringList, arguments);
    QFETCH(QString, fault);
    // Without a valid directory the untouched path would be empty, and the last check would pass
    // whatever the tool did.
    QVERIFY(dir_.isValid());
    const Run result = run(tool, arguments);
    QCOMPARE(result.exit_code, 2);
    QVERIFY2(result.err.startsWith(tool + QStringLiteral(": ")), qPrintable(result.err));
    // The fault is looked for in the first line only: the usage printed after it may name the same
    // switch, so a search of the whole text could succeed without any proper message. For example,
    // --port must appear in the line that begins with the tool's name.
    const QString first_line = result.err.section('\n', 0, 0);
    QVERIFY2(first_line.contains(fault), qPrintable(first_line));
    QVERIFY2(result.err.contains(QStringLiteral("Usage: ")), qPrintable(result.err));
    QCOMPARE(result.out, QString());
    QVERIFY(!QFileInfo::exists(untouched()));
  }
};

QTEST_GUILESS_MAIN(ToolCommandLinesTest)
#include "tst_ToolCommandLines.moc"
