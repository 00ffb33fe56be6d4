// The attendance worker and `zorvik-probe payload` against simulated terminals on loopback.
#include <QtTest>

#include <QTemporaryDir>

#include "screens/DashboardScreen/PushData/Threds/PushDataThred.h"
#include "screens/DashboardScreen/PushData/Threds/TerminalHarvest.h"
#include "support/SimProcess.h"

namespace {

const QString kFirst = QStringLiteral("127.0.40.1");
const QString kSecond = QStringLiteral("127.0.40.2");

// Eight punches of two users over three days, on two terminals of different record layouts (the
// same punches the worker test reduces against fake terminals).
const QList<SimPunchLine> kFirstPunches = {{"7", "2024-03-05 08:59:12"},
                                           {"12", "2024-03-05 08:00:00"},
                                           {"12", "2024-03-05 09:03:40"},
                                           {"7", "2024-03-05 12:10:00"},
                                           {"7", "2024-03-05 17:31:05"}};
const QList<SimPunchLine> kSecondPunches = {{"12", "2024-03-05 09:03:40"},
                                            {"7", "2024-03-06 08:55:00"},
                                            {"7", "2024-03-04 18:00:00"}};

const char kExpectedBody[] =
    "{\"att\": \"[\\n    {\\n        \\\"user_id\\\": \\\"7\\\",\\n        \\\"date\\\": \\\"2024-03-05\\\",\\n"
    "        \\\"first_in\\\": \\\"2024-03-05 08:59:12\\\",\\n        \\\"last_out\\\": \\\"2024-03-05 "
    "17:31:05\\\"\\n    },\\n    {\\n        \\\"user_id\\\": \\\"7\\\",\\n        \\\"date\\\": "
    "\\\"2024-03-06\\\",\\n        \\\"first_in\\\": \\\"2024-03-06 08:55:00\\\",\\n        \\\"last_out\\\": "
    "null\\n    },\\n    {\\n        \\\"user_id\\\": \\\"12\\\",\\n        \\\"date\\\": \\\"2024-03-05\\\",\\n"
    "        \\\"first_in\\\": \\\"2024-03-05 09:03:40\\\",\\n        \\\"last_out\\\": null\\n    }\\n]\", "
    "\"ins\": \"{\\n    \\\"service_name\\\": \\\"Caf\\\\u00e9 Nord\\\"\\n}\", \"reset\": \"no\"}";

// Punch i of a long log: 50 users, one punch a minute from 2024-03-01 06:00.
SimPunchLine minute_punch(int i) {
  const QDateTime at = QDateTime(QDate(2024, 3, 1), QTime(6, 0)).addSecs(60LL * i);
  return {QString::number(100 + i % 50), at.toString("yyyy-MM-dd HH:mm:ss")};
}

QList<SimPunchLine> minute_punches(int from, int to) {
  QList<SimPunchLine> punches;
  for (int i = from; i < to; ++i) punches.push_back(minute_punch(i));
  return punches;
}

struct ProbeRun {
  int exit_code = -1;
  QByteArray out;
  QByteArray err;
};

ProbeRun run_probe(const QStringList& arguments) {
  QProcess probe;
  probe.start(qEnvironmentVariable("ZORVIK_BIN_DIR") + "/zorvik-probe", arguments);
  ProbeRun run;
  if (!probe.waitForFinished(60000)) return run;
  run.exit_code = probe.exitCode();
  run.out = probe.readAllStandardOutput();
  run.err = probe.readAllStandardError();
  return run;
}

}  // namespace

class CollectionSimulatedTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir dir_;

  bool start(SimProcess& sim, const QString& address, const QList<SimPunchLine>& punches, QStringList extra) {
    const QString file = dir_.filePath(address + ".csv");
    if (!write_punch_file(file, punches)) return false;
    return sim.start(address, QStringList{"--punches", file} + extra, 4370);
  }

 private slots:
  void initTestCase() { QVERIFY(dir_.isValid()); }

  void eightPunchesOnTwoTerminals_probePrintsTheBodyExactly() {
    SimProcess first, second;
    QVERIFY2(start(first, kFirst, kFirstPunches, {"--record-size", "40"}), qPrintable(first.errors()));
    QVERIFY2(start(second, kSecond, kSecondPunches, {"--record-size", "8", "--comm-key", "4242"}),
             qPrintable(second.errors()));
    // The second terminal wants a key; with the wrong one it is skipped, with the right one read.
    const ProbeRun run = run_probe({"payload", kFirst + "=" + kSecond, "--last-date", "2024-03-05 08:00:00", "--ins",
                                    "{\"service_name\": \"Caf\xc3\xa9 Nord\"}", "--comm-key", "4242"});
    QVERIFY2(run.exit_code == 0, run.err.constData());
    // Both terminals share the key option here, and a terminal without a key ignores it.
    QCOMPARE(run.out, QByteArray(kExpectedBody) + "\n");
  }

  void payload_whenATerminalCannotBeRead_saysSo() {
    SimProcess first;
    QVERIFY(start(first, kFirst, kFirstPunches, {}));
    // Nothing listens on the second address: it answers the echo but refuses the connection.
    const ProbeRun run = run_probe({"payload", kFirst + "=" + kSecond, "--last-date", "2024-03-05 08:00:00"});
    QCOMPARE(run.exit_code, 1);
    QVERIFY(run.out.startsWith("{\"att\": \"[\\n"));
    QVERIFY2(run.err.contains("1 of 2 answering terminals could not be read"), run.err.constData());
  }

  // A terminal whose count grew since its mark has only its tail read, from the mark's record on;
  // a terminal that refuses a read there, or whose log shifted (full, dropping its oldest), is
  // read whole, and the same punches go: nothing lost, nothing twice.
  void harvestReadsTheTailFromTheMark_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("dropped");  // oldest punches the terminal dropped since the mark
    QTest::addColumn<int>("added");    // punches since the mark
    QTest::addColumn<bool>("tail");
    QTest::newRow("count grew by one") << QStringList{} << 0 << 1 << true;
    QTest::newRow("count grew by 40") << QStringList{"--fragment-size", "1008"} << 0 << 40 << true;
    QTest::newRow("refuses a read from the mark") << QStringList{"--refuse-offset-reads"} << 0 << 1 << false;
    QTest::newRow("log shifted by a full terminal") << QStringList{} << 10 << 11 << false;
  }
  void harvestReadsTheTailFromTheMark() {
    QFETCH(QStringList, arguments);
    QFETCH(int, dropped);
    QFETCH(int, added);
    QFETCH(bool, tail);
    const int marked = 3000;  // records delivered up to the mark
    SimProcess sim;
    QVERIFY2(start(sim, kFirst, minute_punches(dropped, marked + added), arguments), qPrintable(sim.errors()));
    const SimPunchLine last = minute_punch(marked - 1);
    const StoredMark mark = LogMark{"SIM0001234567", static_cast<std::size_t>(marked), last.user_id.toStdString(),
                                    last.time.toStdString()};
    TerminalAccess access;
    access.timeout_ms = 2000;
    const ZkLib terminals(0, access);
    std::size_t last_total = 0;
    const TerminalHarvest harvest = harvest_terminal(terminals, kFirst.toStdString(), &mark, CommonWatermark{},
                                                     [&](const std::string&, std::size_t, std::size_t total) {
                                                       if (total != zk::kPreparingLog) last_total = total;
                                                     });
    QVERIFY2(harvest.read, harvest.reason.c_str());
    QCOMPARE(harvest.punches.size(), static_cast<std::size_t>(added));
    QCOMPARE(harvest.mark.count, static_cast<std::size_t>(marked + added - dropped));
    const SimPunchLine newest = minute_punch(marked + added - 1);
    QCOMPARE(QString::fromStdString(harvest.mark.time), newest.time);
    QCOMPARE(harvest.mark.drops_oldest, dropped > 0);
    // A tail read ends with the records from the mark on; a whole read, with all of them.
    QCOMPARE(last_total, static_cast<std::size_t>(tail ? added + 1 : marked + added - dropped));
  }

  // A terminal that stops in the middle of its log is left out with its reason; the other
  // terminal's punches make the body.
  void terminalDroppingMidLog_isLeftOut_theOtherGoes() {
    QList<SimPunchLine> many;
    for (int i = 0; i < 3000; ++i) many.push_back({QString::number(i % 50), "2024-03-05 08:00:00"});
    SimProcess first, second;
    QVERIFY(start(first, kFirst, kFirstPunches, {}));
    QVERIFY(start(second, kSecond, many, {"--drop-after-bytes", "20000"}));
    jsontext::Json record = jsontext::Json::object();
    record["ins"] = jsontext::Json::object();
    record["config"] = jsontext::Json::object({{"last_date", "1990-01-01 01:01:01"}, {"reset", "no"}});
    PushData worker({kFirst.toStdString(), kSecond.toStdString()}, record);
    worker.start();
    QVERIFY(worker.wait(30000));
    QVERIFY(worker.data.has_value());
    QCOMPARE(worker.terminals_read, 1);
    QVERIFY(worker.data->att.find("2024-03-05 17:31:05") != std::string::npos);
    QCOMPARE(worker.unread.size(), std::size_t(1));
    QCOMPARE(worker.unread[0].address, kSecond.toStdString());
    QVERIFY(!worker.unread[0].reason.empty());
    QCOMPARE(worker.marks.count(kSecond.toStdString()), std::size_t(0));
  }
};

QTEST_GUILESS_MAIN(CollectionSimulatedTest)
#include "tst_collection_simulated.moc"
