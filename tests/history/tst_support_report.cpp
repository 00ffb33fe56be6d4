// The report for support: what it tells (versions, platform, settings, terminals, cycles, the
// journal's totals, the log's tail) and that no secret of the record or the log gets into it.
#include <QtTest>

#include <QFile>
#include <QTemporaryDir>

#include "lib/core/ClientVersion.h"
#include "lib/core/EventLog.h"
#include "lib/core/SupportReport.h"
#include "lib/helpers/Helpers.h"
#include "lib/journal/PunchJournal.h"
#include "support/TestStore.h"

using jsontext::Json;

namespace {

// One value for each place a secret can come from: the record's api_token, its ins secret and its
// numeric comm_key, a message given to EventLog::write, and a line put straight into the log file.
// initTestCase must plant each of them, or its row in report_holdsNoSecret proves nothing.
const QStringList kSecrets = {"tok-SECRET-1", "ins-SECRET-2", "4711", "pw-SECRET-3", "raw-SECRET-4"};

}  // namespace

// Builds one report in initTestCase from a filled record, journal and log, reads it back from disk
// into report_, and lets the later tests search that text. Those tests only read report_, so their
// order does not matter; the last one gathers a report of its own.
class SupportReportTest : public QObject {
  Q_OBJECT

  TestStore store_;
  // Declared before journal_ and log_, so it is destroyed after them: both are released before the
  // folder with their files is removed.
  QTemporaryDir dir_;
  std::unique_ptr<journal::PunchJournal> journal_;
  std::unique_ptr<EventLog> log_;
  QString report_;

 private slots:
  // QtTest runs this once before the tests and skips them if it fails, so none of them searches an
  // empty report_.
  void initTestCase() {
    QVERIFY(store_.valid() && dir_.isValid());
    TestStore::write_text(QString::fromStdString(
        jsontext::compact(Json{{"user", {{"name", "Nadia"}, {"api_token", "tok-SECRET-1"}}},
                               {"ins", {{"service_name", "Greenfield School"}, {"secret", "ins-SECRET-2"}}},
                               {"config",
                                {{"base_url", "https://greenfield.example.org/"},
                                 {"ips", "127.0.0.2=127.0.0.3"},
                                 {"last_date", "2024-03-05 08:00:00"},
                                 {"reset", "no"},
                                 {"comm_key", 4711}}}})));
    journal_ = journal::PunchJournal::open(dir_.filePath("punches.sqlite").toStdString());
    journal_->add({{"127.0.0.2", "GATE-1", "17", "2024-03-05 08:01:02", 0, 1, "", "pull"},
                   {"127.0.0.3", "", "18", "2024-03-05 08:05:00", 0, 1, "", "pull"}});
    journal_->record_cycle({"2024-03-05 08:10:00", "2024-03-05 08:10:04", 2, 2, 2, 2, "DATA UPLOADED", ""});
    // Of 2 terminals 1 was read, which the report must show as "read 1 of 2". This cycle is
    // recorded second and so must be listed first.
    journal_->record_cycle({"2024-03-05 08:11:01", "2024-03-05 08:11:03", 2, 1, 0, 0,
                            "NO NEW DATA TO PUSH. YOU ARE UP TO DATE. NOT READ: 127.0.0.3 (no reply to ping)",
                            "127.0.0.3 (no reply to ping)"});
    const QString log_path = dir_.filePath("zorvik.log");
    log_ = std::make_unique<EventLog>(log_path.toStdString());
    log_->write(R"(Sign-in sent {"password":"pw-SECRET-3"})");
    QFile raw(log_path);  // a line that went into the file another way, past the log's own masking
    QVERIFY(raw.open(QIODevice::Append));
    raw.write("2024-03-05 08:12:00  request failed: token=raw-SECRET-4\n");
    // Closing flushes QFile's buffer, so the planted line is in the file before the log's next
    // write and before the report takes the tail.
    raw.close();
    log_->write("Push cycle ended: DATA UPLOADED");

    // Gathered after everything is recorded. The push status and the terminal lines do not come
    // from the journal or the log, so the caller fills them in.
    SupportFacts facts = gather_support_facts(journal_.get(), log_.get());
    facts.push_status = "DATA UPLOADED";
    facts.terminal_lines = {"Main Gate (127.0.0.2): read 08:10 AM, 2 records"};
    const QString path = dir_.filePath("report.txt");
    write_private_text_file(path.toStdString(), support_report_text(facts));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    report_ = QString::fromUtf8(file.readAll());
    // In Qt's permission flags the two low hex digits are group and others (0x0070 and 0x0007), so
    // a result of zero means that only the owner has access.
    QCOMPARE(QFile::permissions(path) & 0x0077, QFile::Permissions());
  }

  void report_tellsWhatSupportNeeds_data() {
    QTest::addColumn<QString>("piece");
    QTest::newRow("client version") << QStringLiteral("Zorvik %1").arg(kClientVersion);
    QTest::newRow("Qt version") << QStringLiteral("Qt %1").arg(qVersion());
    QTest::newRow("platform") << QStringLiteral("Platform: ");
    QTest::newRow("settings location") << settings_location();
    QTest::newRow("server") << "https://greenfield.example.org/";
    QTest::newRow("terminal list") << "127.0.0.2=127.0.0.3";
    QTest::newRow("operator") << "Nadia";
    QTest::newRow("push page") << "DATA UPLOADED";
    QTest::newRow("terminal line") << "Main Gate (127.0.0.2): read 08:10 AM, 2 records";
    QTest::newRow("journal totals") << "Punches held 2";
    QTest::newRow("newest cycle") << "2024-03-05 08:11:01 - 2024-03-05 08:11:03  read 1 of 2";
    QTest::newRow("cycle reason") << "(127.0.0.3 (no reply to ping))";
    QTest::newRow("older cycle") << "day records sent 2, DATA UPLOADED";
    QTest::newRow("log tail") << "Push cycle ended: DATA UPLOADED";
    // The key must stay visible with its value replaced: support can see that a token is set
    // without seeing it.
    QTest::newRow("masked") << "\"api_token\": \"***\"";
  }
  void report_tellsWhatSupportNeeds() {
    QFETCH(QString, piece);
    QVERIFY2(report_.contains(piece), qPrintable(report_));
  }

  void report_holdsNoSecret_data() {
    QTest::addColumn<QString>("secret");
    // The secret doubles as the row's name, so a failure names the one that got through.
    for (const QString& secret : kSecrets) QTest::newRow(qPrintable(secret)) << secret;
  }
  void report_holdsNoSecret() {
    QFETCH(QString, secret);
    QVERIFY2(!report_.contains(secret), qPrintable(report_));
  }

  void cyclesComeNewestFirst() {
    QVERIFY(report_.indexOf("2024-03-05 08:11:01") < report_.indexOf("2024-03-05 08:10:00"));
  }

  void withoutJournalOrLog_theReportSaysSo() {
    // The record written by initTestCase is still in the store, so the token has to be masked on
    // this path as well.
    const QString text = QString::fromStdString(support_report_text(gather_support_facts(nullptr, nullptr)));
    QVERIFY(text.contains("(no journal open)"));
    QVERIFY(text.contains("(no event log)"));
    QVERIFY(!text.contains("tok-SECRET-1"));
  }
};

QTEST_GUILESS_MAIN(SupportReportTest)
#include "tst_support_report.moc"
