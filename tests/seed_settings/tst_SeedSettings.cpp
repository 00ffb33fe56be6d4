// zorvik-seed-settings writes the record the client reads: compact JSON under UserData in
// DIR/Company/Veltrane.conf, the communication key as an integer, and later runs change only the
// members they are given.
#include <QtTest>

namespace {

// Gives the tool's exit code, or -1 if it did not start, crashed or ran past 20 seconds. As -1
// matches neither the 0 nor the 2 the tests expect, such a run fails them.
int seed(const QString& dir, QStringList arguments) {
  QProcess process;
  process.start(qEnvironmentVariable("ZORVIK_BIN_DIR") + QStringLiteral("/zorvik-seed-settings"),
                QStringList{QStringLiteral("--config-dir"), dir} + arguments);
  if (!process.waitForFinished(20000)) {
    // The second wait lets the killed process end before its QProcess is destroyed.
    process.kill();
    process.waitForFinished();
    return -1;
  }
  // The exit code means something only after a normal exit.
  return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

// A missing file, a missing key or invalid JSON gives an empty object, so the callers' comparisons
// fail instead of crashing.
QJsonObject stored_record(const QString& dir) {
  const QSettings file(dir + QStringLiteral("/Company/Veltrane.conf"), QSettings::IniFormat);
  return QJsonDocument::fromJson(file.value(QStringLiteral("UserData")).toString().toUtf8()).object();
}

}  // namespace

class SeedSettingsTest : public QObject {
  Q_OBJECT

 private slots:
  void signedInRecordWithKey() {
    QTemporaryDir dir;
    QCOMPARE(seed(dir.path(),
                  {"--base-url", "http://127.0.0.1:8080/", "--ips", "127.0.0.2=127.0.0.3", "--comm-key", "4711",
                   "--user", R"({"id": 1, "name": "N\u00e4me"})", "--ins", R"({"service_name": "S"})"}),
             0);
    const QJsonObject record = stored_record(dir.path());
    // QJsonObject returns its keys sorted, so this list is alphabetical and also shows that no
    // other member was written.
    QCOMPARE(record.keys(), (QStringList{"config", "ins", "user"}));
    // The raw string hands the tool the JSON escape itself, backslash included; here the compiler
    // resolves it, so both must end as the same letter.
    QCOMPARE(record["user"]["name"].toString(), QString::fromUtf8("N\u00e4me"));
    QCOMPARE(record["ins"]["service_name"].toString(), QStringLiteral("S"));
    const QJsonObject config = record["config"].toObject();
    QCOMPARE(config["base_url"].toString(), QStringLiteral("http://127.0.0.1:8080/"));
    QCOMPARE(config["ips"].toString(), QStringLiteral("127.0.0.2=127.0.0.3"));
    // Neither this date nor "reset" was passed in; the tool fills them in itself.
    QCOMPARE(config["last_date"].toString(), QStringLiteral("1990-01-01 01:01:01"));
    QCOMPARE(config["reset"].toString(), QStringLiteral("no"));
    // Checked apart from the value, because a key stored as the string "4711" must not pass.
    QVERIFY(config["comm_key"].isDouble());
    QCOMPARE(config["comm_key"].toInt(), 4711);
  }

  void laterRunChangesOnlyWhatItIsGiven() {
    QTemporaryDir dir;
    QCOMPARE(seed(dir.path(), {"--ips", "127.0.0.2", "--user", R"({"id": 1})", "--ins", "{}"}), 0);
    QCOMPARE(seed(dir.path(), {"--comm-key", "9"}), 0);
    const QJsonObject record = stored_record(dir.path());
    QCOMPARE(record["user"]["id"].toInt(), 1);
    QCOMPARE(record["config"]["ips"].toString(), QStringLiteral("127.0.0.2"));
    QCOMPARE(record["config"]["comm_key"].toInt(), 9);
  }

  void pushSwitches_turnTheReceiverOnWithItsSerials() {
    QTemporaryDir dir;
    QCOMPARE(seed(dir.path(), {"--push-port", "18081", "--push-serials", "SN1,SN2"}), 0);
    // A run without push switches must leave the push settings of the first run in place.
    QCOMPARE(seed(dir.path(), {"--ips", "127.0.0.2"}), 0);
    const QJsonObject push = stored_record(dir.path())["config"].toObject()["push"].toObject();
    QCOMPARE(push["enabled"].toBool(), true);
    QCOMPARE(push["port"].toInt(), 18081);
    QCOMPARE(push["accepted"].toArray(), (QJsonArray{QStringLiteral("SN1"), QStringLiteral("SN2")}));
    QCOMPARE(push["refused"].toArray(), QJsonArray());
  }

  // Every row must be rejected as a whole: in "SN1,,SN2" the empty middle entry also keeps SN1
  // from being stored.
  void badArgumentsWriteNothing_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("url without slash") << QStringList{"--base-url", "http://127.0.0.1:1"};
    QTest::newRow("key not a number") << QStringList{"--comm-key", "12a"};
    QTest::newRow("user without ins") << QStringList{"--user", "{}"};
    QTest::newRow("user not an object") << QStringList{"--user", "[1]", "--ins", "{}"};
    QTest::newRow("unknown option") << QStringList{"--password", "x"};
    QTest::newRow("push port out of range") << QStringList{"--push-port", "70000"};
    QTest::newRow("push port not a number") << QStringList{"--push-port", "80a"};
    QTest::newRow("push serial with a quote") << QStringList{"--push-serials", "SN1,S'N2"};
    QTest::newRow("empty push serial") << QStringList{"--push-serials", "SN1,,SN2"};
  }
  void badArgumentsWriteNothing() {
    QFETCH(QStringList, arguments);
    QTemporaryDir dir;
    // Code 2 is the tool's own refusal, distinct from the -1 of a crash or timeout.
    QCOMPARE(seed(dir.path(), arguments), 2);
    // The directory is new for each row, so a file here could only come from this run.
    QVERIFY(!QFile::exists(dir.path() + QStringLiteral("/Company/Veltrane.conf")));
  }
};

QTEST_GUILESS_MAIN(SeedSettingsTest)
#include "tst_SeedSettings.moc"
