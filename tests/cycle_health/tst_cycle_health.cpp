// The health a push cycle's outcome shows (the tray icon's look) and the summary beside it.
#include <QtTest>

#include "lib/core/CycleOutcome.h"
#include "lib/core/CycleReason.h"
#include "lib/core/PushCycle.h"

// Checks how the outcome of a push cycle is turned into a result, a health and the words shown for
// it. cycle_result reduces the outcome to a CycleResult, health_of weighs that result against the
// terminals listed and read, health_summary builds the summary text, and cycle_reason words the
// cause. The slots come in pairs: the one ending in _data fills a table, and Qt Test runs its
// partner once for each row. The enums are declared as metatypes so that they can be column types
// of those tables.
Q_DECLARE_METATYPE(PushOutcome)
Q_DECLARE_METATYPE(CycleResult)
Q_DECLARE_METATYPE(CycleHealth)

class CycleHealthTest : public QObject {
  Q_OBJECT

 private slots:
  // Four outcomes share NotDelivered: a refused upload, a lost one, no device and a failed worker.
  // NothingNew is not among them, because a cycle with nothing to send is up to date.
  void resultOfEachPushOutcome_data() {
    QTest::addColumn<PushOutcome>("outcome");
    QTest::addColumn<CycleResult>("result");
    QTest::newRow("uploaded") << PushOutcome::Uploaded << CycleResult::Uploaded;
    QTest::newRow("nothing new") << PushOutcome::NothingNew << CycleResult::UpToDate;
    QTest::newRow("refused by the service") << PushOutcome::UploadRefused << CycleResult::NotDelivered;
    QTest::newRow("upload lost") << PushOutcome::UploadLost << CycleResult::NotDelivered;
    QTest::newRow("no device") << PushOutcome::NoDevice << CycleResult::NotDelivered;
    QTest::newRow("worker failed") << PushOutcome::WorkerFailed << CycleResult::NotDelivered;
  }
  void resultOfEachPushOutcome() {
    QFETCH(PushOutcome, outcome);
    QFETCH(CycleResult, result);
    QCOMPARE(cycle_result(outcome), result);
  }

  // Healthy takes a result other than NotDelivered and as many terminals read as listed. With some
  // but not all read, such as 1 of 2, the health drops to Incomplete.
  void health_data() {
    QTest::addColumn<CycleResult>("result");
    QTest::addColumn<int>("listed");
    QTest::addColumn<int>("read");
    QTest::addColumn<CycleHealth>("health");
    QTest::newRow("uploaded, all read") << CycleResult::Uploaded << 2 << 2 << CycleHealth::Healthy;
    QTest::newRow("up to date, all read") << CycleResult::UpToDate << 1 << 1 << CycleHealth::Healthy;
    QTest::newRow("uploaded, one of two read") << CycleResult::Uploaded << 2 << 1 << CycleHealth::Incomplete;
    QTest::newRow("up to date, two of three read") << CycleResult::UpToDate << 3 << 2 << CycleHealth::Incomplete;
    // Reading 0 of 2 is Failing, not Incomplete, even though the result by itself says UpToDate.
    QTest::newRow("none read") << CycleResult::UpToDate << 2 << 0 << CycleHealth::Failing;
    QTest::newRow("no terminal listed") << CycleResult::NotDelivered << 0 << 0 << CycleHealth::Failing;
    // A failed delivery outweighs the counts: 2 of 2 read is still Failing.
    QTest::newRow("not delivered, all read") << CycleResult::NotDelivered << 2 << 2 << CycleHealth::Failing;
  }
  void health() {
    QFETCH(CycleResult, result);
    QFETCH(int, listed);
    QFETCH(int, read);
    QFETCH(CycleHealth, health);
    // The time and the reason stay empty here, so the expected health has to come from the result
    // and the two counts.
    QCOMPARE(health_of(CycleOutcome{result, listed, read, QDateTime(), {}}), health);
  }

  // The two flags choose which arguments of health_summary are present. The text is compared
  // whole, so line breaks count, and a dash stands for the counts until a cycle has ended.
  void summary_data() {
    QTest::addColumn<bool>("accepted_before");
    QTest::addColumn<bool>("cycle_ended");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("reason");
    QTest::newRow("before any cycle") << false << false << "Zorvik\nLast upload accepted: none yet\nTerminals read: -"
                                      << "";
    QTest::newRow("no upload accepted yet")
        << false << true << "Zorvik\nLast upload accepted: none yet\nTerminals read: 1 of 3"
        << "";
    // The accepted time 17:07:09 is shown on the 12-hour clock without its seconds, as 05:07 PM.
    QTest::newRow("an upload accepted") << true << true
                                        << "Zorvik\nLast upload accepted: 2024-03-05 05:07 PM\nTerminals read: 1 of 3"
                                        << "";
    // A reason becomes a fourth line. In the rows without one the text ends after the counts, with
    // no trailing line break.
    QTest::newRow("the reason of the last cycle")
        << true << true
        << "Zorvik\nLast upload accepted: 2024-03-05 05:07 PM\nTerminals read: 1 of 3\nNo terminal could be read: x"
        << "No terminal could be read: x";
  }
  void summary() {
    QFETCH(bool, accepted_before);
    QFETCH(bool, cycle_ended);
    QFETCH(QString, text);
    QFETCH(QString, reason);
    const QDateTime accepted(QDate(2024, 3, 5), QTime(17, 7, 9));
    // The cycle ends 61 seconds after the accepted upload, at 17:08:10. A summary that took the
    // cycle's own time would show 05:08 PM and fail the rows that expect 05:07 PM.
    const CycleOutcome last{CycleResult::NotDelivered, 3, 1, accepted.addSecs(61), reason.toStdString()};
    QCOMPARE(health_summary(accepted_before ? std::optional(accepted) : std::nullopt,
                            cycle_ended ? std::optional(last) : std::nullopt),
             text);
  }

  // Why a cycle ended so, in words: the push page's line beside the headline and the tooltip's last.
  void reasonOfACycle_data() {
    // The listed count may exceed the terminals the result names; the difference can be reported
    // as a number only, since no address is known for it.
    QTest::addColumn<PushOutcome>("outcome");
    QTest::addColumn<int>("listed");
    QTest::addColumn<bool>("second_read");   // of the two terminals answering, the second was read
    QTest::addColumn<bool>("third_unread");  // a third answered the sweep and was left out
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("reason");
    QTest::newRow("uploaded, all read") << PushOutcome::Uploaded << 2 << true << false << "DATA UPLOADED"
                                        << "Every terminal read; the service accepted 840 day records";
    QTest::newRow("up to date, all read") << PushOutcome::NothingNew << 2 << true << false << ""
                                          << "Every terminal read; nothing new to send";
    QTest::newRow("uploaded, one not read")
        << PushOutcome::Uploaded << 2 << false << false << "DATA UPLOADED"
        << "Not read: 127.0.0.20 (port 4370 closed); the service accepted 840 day records of the others";
    // Of 4 listed, 2 were read and 1 is named with its cause, which leaves 4 - 2 - 1 = 1 for "1
    // more".
    QTest::newRow("uploaded, one not answering, one left out")
        << PushOutcome::Uploaded << 4 << true << true << "DATA UPLOADED"
        << "Not read: 127.0.0.4 (wrong communication key), 1 more; the service accepted 840 day records of the others";
    // Here 3 are listed, 2 were read and none is named as unread, so the sentence falls back to
    // the count, "1 of 3 terminals".
    QTest::newRow("uploaded, one not answering the sweep")
        << PushOutcome::Uploaded << 3 << true << false << "DATA UPLOADED"
        << "Not read: 1 of 3 terminals; the service accepted 840 day records of the others";
    QTest::newRow("no terminal listed") << PushOutcome::NoDevice << 0 << false << false << "NO DEVICE CONNECTED"
                                        << "No terminal is listed: add the addresses on the IPS tab";
    // The service's own status is quoted in this reason. The row for a lost upload also carries a
    // status, but its expected sentence leaves it out.
    QTest::newRow("refused") << PushOutcome::UploadRefused << 2 << true << false << "Invalid data"
                             << "The service did not take the upload (\"Invalid data\"); nothing is lost, the "
                                "punches go again with the next push";
    QTest::newRow("lost") << PushOutcome::UploadLost << 2 << true << false << "Exceptionoccured"
                          << "The upload did not reach the service; nothing is lost, the punches go with the next push";
    QTest::newRow("gathering failed") << PushOutcome::WorkerFailed << 2 << true << false << ""
                                      << "The punches could not be gathered; nothing was sent";
  }
  void reasonOfACycle() {
    QFETCH(PushOutcome, outcome);
    QFETCH(int, listed);
    QFETCH(bool, second_read);
    QFETCH(bool, third_unread);
    QFETCH(QString, status);
    QFETCH(QString, reason);
    PushCycleResult result;
    result.outcome = outcome;
    result.terminals_listed = listed;
    result.day_records = 840;
    result.status = status.toStdString();
    // With no terminal listed the result holds no terminal entries, as in the NoDevice row.
    if (listed > 0) {
      result.terminals.push_back({"127.0.0.2", true, 0, false, std::nullopt, ""});
      result.terminals.push_back(
          {"127.0.0.20", second_read, 0, false, std::nullopt, second_read ? "" : "port 4370 closed"});
    }
    // This terminal goes into unread, apart from the entries in terminals, and brings its own
    // cause for the sentence.
    if (third_unread) result.unread.push_back({"127.0.0.4", "wrong communication key"});
    result.terminals_read = second_read ? 2 : 1;
    QCOMPARE(QString::fromStdString(cycle_reason(result)), reason);
  }
};

// The functions under test need no window, so the guiless main runs them without a display.
QTEST_GUILESS_MAIN(CycleHealthTest)
#include "tst_cycle_health.moc"
