// ZkLib::connect_device with the real TCP client: a result for every failure, a working
// connection otherwise (port 4370 fixed, so each case has its own loopback address).
#include <QtTest>

#include <QElapsedTimer>

#include "lib/zklib/ZkLib.h"
#include "support/SimProcess.h"

namespace {
// Holds only if con_data carries its string alternative and that string is empty; get_if gives
// null when something else is stored, so the && chain stops before the pointer is read.
bool is_failure(const ConnectResult& result) {
  const auto* text = std::get_if<std::string>(&result.con_data);
  return !result.status && text && text->empty() && result.connection() == nullptr;
}
}  // namespace

// The failure cases start at most one simulator per row and judge the result and the time spent;
// the working cases go on to read through the connections.
class ZkConnectDeviceTest : public QObject {
  Q_OBJECT

 private slots:
  void failuresGiveStatusFalse_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<QStringList>("simulator");  // empty: nothing listens there
    QTest::addColumn<int>("terminalKey");
    QTest::addColumn<int>("clientKey");
    QTest::newRow("nobody listening") << "127.0.10.40" << QStringList{} << 0 << 0;
    QTest::newRow("terminal never answers") << "127.0.10.41" << QStringList{"--refuse"} << 0 << 0;
    QTest::newRow("wrong communication key") << "127.0.10.42" << QStringList{"--name", "K"} << 5 << 3;
    QTest::newRow("empty address") << "" << QStringList{} << 0 << 0;
    // The trailing blank is the point of this row; no simulator is started for it.
    QTest::newRow("address with a blank") << "127.0.10.43 " << QStringList{} << 0 << 0;
  }
  void failuresGiveStatusFalse() {
    QFETCH(QString, address);
    QFETCH(QStringList, simulator);
    QFETCH(int, terminalKey);
    QFETCH(int, clientKey);
    SimProcess sim;
    if (!simulator.isEmpty())
      QVERIFY2(sim.start(address, simulator + QStringList{"--comm-key", QString::number(terminalKey)}, 4370),
               qPrintable(sim.errors()));
    // Started once the simulator is up, so that only connect_device counts towards the limit
    // below.
    QElapsedTimer clock;
    clock.start();
    const ConnectResult result = ZkLib(clientKey).connect_device(address.toStdString());
    QVERIFY(is_failure(result));
    QVERIFY(clock.elapsed() < 8000);  // the fixed 5 s time-out and nothing more
  }

  void workingTerminalGivesAConnection_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<int>("key");
    QTest::newRow("no key") << "127.0.10.44" << 0;
    QTest::newRow("key 7") << "127.0.10.45" << 7;
  }
  void workingTerminalGivesAConnection() {
    QFETCH(QString, address);
    QFETCH(int, key);
    SimProcess sim;
    QVERIFY2(sim.start(address, {"--comm-key", QString::number(key), "--name", "Lobby", "--generate", "3,2,2,7"}, 4370),
             qPrintable(sim.errors()));
    const ZkLib zk_lib(key);
    // Stays open to the end of the test: the reads below go to first, second and first again, so
    // neither connection may disturb the other.
    const ConnectResult first = zk_lib.connect_device(address.toStdString());
    QVERIFY(first.status);
    QVERIFY(first.connection());
    // A second visit while the first connection is still open.
    const ConnectResult second = zk_lib.connect_device(address.toStdString());
    QVERIFY(second.status);
    QCOMPARE(first.connection()->get_device_name(), std::string("Lobby"));
    QCOMPARE(second.connection()->get_serialnumber(), std::string("SIM0001234567"));
    // "--generate 3,2,2,7" has to give 3 * 2 * 2 = 12 records; the 7 does not enter the count.
    QCOMPARE(first.connection()->get_attendance().size(), std::size_t(3 * 2 * 2));
  }
};

QTEST_GUILESS_MAIN(ZkConnectDeviceTest)
#include "tst_zk_connect_device.moc"
