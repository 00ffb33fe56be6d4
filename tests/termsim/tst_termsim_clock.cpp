// The terminal's clock: the host's local time moved by --clock-offset, as its get-time reply
// gives it and as punches added while it runs are stamped; held within what it can pack.
#include <QtTest>

#include <QDateTime>

#include "RawTerminal.h"
#include "SimRecords.h"
#include "TermsimFixture.h"
#include "platform/zk/ZkCodes.h"

namespace {

constexpr std::uint16_t kGetTime = 201;

// Goes through text and so yields local time, which can be compared directly with
// currentDateTime().
QDateTime from_packed(std::uint32_t time) { return QDateTime::fromString(unpacked(time), "yyyy-MM-dd HH:mm:ss"); }

}  // namespace

// Each test starts a simulator on its own loopback address and questions it over TCP, with the
// host's clock as the reference.
class TermsimClockTest : public QObject {
  Q_OBJECT

 private:
  PunchFiles files_;

 private slots:
  void getTimeReadsTheTerminalsClock_data() {
    QTest::addColumn<qint64>("offset");
    QTest::newRow("on time") << qint64{0};
    QTest::newRow("an hour fast") << qint64{3600};
    QTest::newRow("400 days slow") << qint64{-400 * 86400};
    QTest::newRow("forty years fast") << qint64{40LL * 365 * 86400};
  }

  void getTimeReadsTheTerminalsClock() {
    QFETCH(qint64, offset);
    auto sim = started_sim("127.0.24.2", {"--clock-offset", QString::number(offset)});
    RawTerminal terminal(RawTerminal::Carrier::Tcp, "127.0.24.2", sim->port());
    QVERIFY(terminal.open_session());
    const std::optional<RawPacket> time = terminal.request(kGetTime);
    QVERIFY(time && time->packet.command == zk::code::kAckOk && time->packet.data.size() == 4);
    const QDateTime terminal_now = from_packed(zk::read_u32(time->packet.data.data()));
    const QDateTime expected = QDateTime::currentDateTime().addSecs(offset);
    // The expected time is taken after the reply, so it runs slightly ahead; five seconds of slack
    // cover that and the cut to whole seconds.
    QVERIFY2(qAbs(terminal_now.secsTo(expected)) <= 5, qPrintable(terminal_now.toString(Qt::ISODate)));
  }

  void clockStaysWithinWhatItCanPack_data() {
    QTest::addColumn<qint64>("offset");
    QTest::addColumn<QString>("expected");
    QTest::newRow("back in 1995") << QDateTime::currentDateTime().secsTo(QDateTime(QDate(1995, 1, 1), QTime(0, 0)))
                                  << "2000-01-01 00:00:00";
    // 150 * 366 * 86400 is 4743360000, too much for a 32-bit int, hence the LL. It moves the clock
    // by some 150 years, well past 2133.
    QTest::newRow("beyond 2133") << qint64{150LL * 366 * 86400} << "2133-08-18 06:28:15";
  }

  void clockStaysWithinWhatItCanPack() {
    QFETCH(qint64, offset);
    QFETCH(QString, expected);
    auto sim = started_sim("127.0.24.3", {"--clock-offset", QString::number(offset)});
    RawTerminal terminal(RawTerminal::Carrier::Tcp, "127.0.24.3", sim->port());
    QVERIFY(terminal.open_session());
    const std::optional<RawPacket> time = terminal.request(kGetTime);
    QVERIFY(time && time->packet.data.size() == 4);
    // Compared to the second, with no slack: a clock held at either end of its range reads the
    // same however late the request comes.
    QCOMPARE(unpacked(zk::read_u32(time->packet.data.data())), expected);
  }

  void addedPunchesCarryTheTerminalsTime() {
    // Three days and two hours back, 266400 seconds, so a stamp that ignored the offset would miss
    // the five-second window by far.
    const qint64 offset = -3 * 86400 - 7200;
    auto sim = started_sim("127.0.24.4", {"--clock-offset", QString::number(offset), "--add-punch-every-ms", "100",
                                          "--punches", files_.write({{"7001", "2024-01-01 08:00:00"}})});
    RawTerminal terminal(RawTerminal::Carrier::Tcp, "127.0.24.4", sim->port());
    QVERIFY(terminal.open_session());
    // At one punch every 100 ms this leaves time for about seven; the check below asks for only
    // three besides the file's own, which allows for a slow start.
    QTest::qWait(700);
    const RawTableRead read = terminal.read_table(zk::code::kAttendanceTable, 65472);
    QVERIFY(read.complete);
    // No --record-size was passed, so the 40 here has to match the layout the simulator serves by
    // default.
    const std::vector<SimRecord> records = records_of(read.dataset, 40);
    QVERIFY2(records.size() >= 4, qPrintable(QString::number(records.size())));
    QCOMPARE(records.front().user, QString("7001"));
    const QDateTime expected = QDateTime::currentDateTime().addSecs(offset);
    // Starts at 1 because record 0 is the file's punch, dated 2024 and not stamped by the running
    // clock.
    for (std::size_t i = 1; i < records.size(); ++i) {
      QCOMPARE(records[i].user, QString("7001"));  // the only user the terminal knows
      QVERIFY2(qAbs(from_packed(records[i].time).secsTo(expected)) <= 5, qPrintable(unpacked(records[i].time)));
    }
  }
};

QTEST_GUILESS_MAIN(TermsimClockTest)
#include "tst_termsim_clock.moc"
