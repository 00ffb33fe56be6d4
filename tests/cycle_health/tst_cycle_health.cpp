// The health a push cycle's outcome shows (the tray icon's look) and the summary beside it.
#include <QtTest>

#include "lib/core/CycleOutcome.h"
#include "lib/core/PushCycle.h"

Q_DECLARE_METATYPE(PushOutcome)
Q_DECLARE_METATYPE(CycleResult)
Q_DECLARE_METATYPE(CycleHealth)

class CycleHealthTest : public QObject {
  Q_OBJECT

 private slots:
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

  void health_data() {
    QTest::addColumn<CycleResult>("result");
    QTest::addColumn<int>("listed");
    QTest::addColumn<int>("read");
    QTest::addColumn<CycleHealth>("health");
    QTest::newRow("uploaded, all read") << CycleResult::Uploaded << 2 << 2 << CycleHealth::Healthy;
    QTest::newRow("up to date, all read") << CycleResult::UpToDate << 1 << 1 << CycleHealth::Healthy;
    QTest::newRow("uploaded, one of two read") << CycleResult::Uploaded << 2 << 1 << CycleHealth::Incomplete;
    QTest::newRow("up to date, two of three read") << CycleResult::UpToDate << 3 << 2 << CycleHealth::Incomplete;
    QTest::newRow("none read") << CycleResult::UpToDate << 2 << 0 << CycleHealth::Failing;
    QTest::newRow("no terminal listed") << CycleResult::NotDelivered << 0 << 0 << CycleHealth::Failing;
    QTest::newRow("not delivered, all read") << CycleResult::NotDelivered << 2 << 2 << CycleHealth::Failing;
  }
  void health() {
    QFETCH(CycleResult, result);
    QFETCH(int, listed);
    QFETCH(int, read);
    QFETCH(CycleHealth, health);
    QCOMPARE(health_of(CycleOutcome{result, listed, read, QDateTime(), {}}), health);
  }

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
    QTest::newRow("an upload accepted") << true << true
                                        << "Zorvik\nLast upload accepted: 2024-03-05 05:07 PM\nTerminals read: 1 of 3"
                                        << "";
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
    const CycleOutcome last{CycleResult::NotDelivered, 3, 1, accepted.addSecs(61), reason.toStdString()};
    QCOMPARE(health_summary(accepted_before ? std::optional(accepted) : std::nullopt,
                            cycle_ended ? std::optional(last) : std::nullopt),
             text);
  }
};

QTEST_GUILESS_MAIN(CycleHealthTest)
#include "tst_cycle_health.moc"
