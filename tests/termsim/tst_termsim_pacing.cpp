// How the simulator paces its replies like a terminal: a gap between the frames of one reply,
// log data dripped at a record rate, a slow buffer-prepare. Lower bounds on time are what the
// pacing guarantees; the client library still reads everything.
#include <QtTest>

#include <chrono>

#include "RawTerminal.h"
#include "SimRecords.h"
#include "TermsimFixture.h"
#include "platform/zk/ZkCodes.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

qint64 ms_between(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration_cast<milliseconds>(to - from).count();
}

}  // namespace

class TermsimPacingTest : public QObject {
  Q_OBJECT

 private:
  PunchFiles files_;

 private slots:
  // 200 records in fragments of 100 bytes: the prepare frame, 81 fragments and the closing
  // acknowledgement, with the gap between each two of them.
  void framesOfOneReplyComeApart_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("carrier");
    QTest::addColumn<int>("gapMs");
    const int tcp = static_cast<int>(RawTerminal::Carrier::Tcp);
    const int udp = static_cast<int>(RawTerminal::Carrier::Udp);
    QTest::newRow("default gap") << QStringList{} << tcp << 20;
    QTest::newRow("10 ms") << QStringList{"--frame-gap-ms", "10"} << tcp << 10;
    QTest::newRow("10 ms split writes") << QStringList{"--frame-gap-ms", "10", "--split-writes"} << tcp << 10;
    QTest::newRow("udp default gap") << QStringList{"--udp"} << udp << 20;
    QTest::newRow("udp 10 ms") << QStringList{"--udp", "--frame-gap-ms", "10"} << udp << 10;
  }

  void framesOfOneReplyComeApart() {
    QFETCH(QStringList, arguments);
    QFETCH(int, carrier);
    QFETCH(int, gapMs);
    const QList<SimPunchLine> punches = minute_punches(200);
    // At the simulator's own pace, a terminal's.
    auto sim = started_sim("127.0.21.2",
                           arguments + QStringList{"--fragment-size", "100", "--punches", files_.write(punches)},
                           SimPace::terminal);
    RawTerminal terminal(static_cast<RawTerminal::Carrier>(carrier), "127.0.21.2", sim->port());
    QVERIFY(terminal.open_session());
    const Clock::time_point asked = Clock::now();
    const RawTableRead read = terminal.read_table(zk::code::kAttendanceTable, 65472);
    QVERIFY(read.complete);
    QCOMPARE(static_cast<qsizetype>(records_of(read.dataset, 40).size()), punches.size());
    QCOMPARE(read.packets.size(), std::size_t{83});
    const qint64 took = ms_between(asked, read.packets.back().at);
    QVERIFY2(took >= 82 * gapMs, qPrintable(QString("%1 ms for 82 gaps of %2 ms").arg(took).arg(gapMs)));
  }

  // Log data at a record rate, in small writes, with no long silence; the last row is the
  // slowest that must never go quiet for 5 s.
  void logDataDripsAtTheRate_data() {
    QTest::addColumn<int>("records");
    QTest::addColumn<QString>("rate");
    QTest::addColumn<int>("leastMs");
    QTest::addColumn<int>("longestSilenceMs");
    QTest::addColumn<int>("leastReads");
    QTest::newRow("50 a second, chunked") << 100 << "50" << 1500 << 1000 << 20;
    QTest::newRow("200 a second, chunked in fragments") << 400 << "200" << 1500 << 1000 << 40;
    QTest::newRow("one a second, direct reply") << 3 << "1" << 2500 << 1500 << 3;
  }

  void logDataDripsAtTheRate() {
    QFETCH(int, records);
    QFETCH(QString, rate);
    QFETCH(int, leastMs);
    QFETCH(int, longestSilenceMs);
    QFETCH(int, leastReads);
    const QList<SimPunchLine> punches = minute_punches(records);
    auto sim = started_sim("127.0.21.3",
                           {"--rate", rate, "--fragment-size", "1008", "--punches", files_.write(punches)});
    RawTerminal terminal(RawTerminal::Carrier::Tcp, "127.0.21.3", sim->port());
    QVERIFY(terminal.open_session());
    const int reads_before = terminal.reads();
    const Clock::time_point asked = Clock::now();
    const RawTableRead read = terminal.read_table(zk::code::kAttendanceTable, 65472);
    const qint64 took = ms_between(asked, Clock::now());
    QVERIFY(read.complete);
    QCOMPARE(static_cast<qsizetype>(records_of(read.dataset, 40).size()), punches.size());
    QVERIFY2(took >= leastMs, qPrintable(QString::number(took)));
    QVERIFY2(terminal.longest_silence() < milliseconds(longestSilenceMs),
             qPrintable(QString::number(terminal.longest_silence().count())));
    QVERIFY2(terminal.reads() - reads_before >= leastReads,
             qPrintable(QString::number(terminal.reads() - reads_before)));
  }

  // Only the log is slow: at one record a second the user table (3 users, 220 bytes) would take
  // over 5 s if it were paced too.
  void otherRepliesAreNotHeldToTheRate() {
    auto sim = started_sim("127.0.21.4", {"--rate", "1", "--punches", files_.write(minute_punches(3))});
    RawTerminal terminal(RawTerminal::Carrier::Tcp, "127.0.21.4", sim->port());
    QVERIFY(terminal.open_session());
    const Clock::time_point asked = Clock::now();
    const RawTableRead users = terminal.read_table(zk::code::kUserTable, 65472);
    QVERIFY(users.complete);
    QCOMPARE(user_ids_of(users.dataset), (QList<QString>{"1000", "1001", "1002"}));
    QVERIFY(terminal.request(zk::code::kGetFreeSizes).has_value());
    QVERIFY2(ms_between(asked, Clock::now()) < 3000, "the user table was paced like the log");
  }

  void clientReadsARateLimitedLogWhole() {
    const QList<SimPunchLine> punches = minute_punches(2000);
    auto sim = started_sim("127.0.21.5",
                           {"--rate", "8000", "--fragment-size", "1008", "--punches", files_.write(punches)});
    const std::vector<zk::AttendanceRecord> log =
        zk::tcp_connector()(client_options("127.0.21.5", sim->port()))->get_attendance();
    QCOMPARE(static_cast<qsizetype>(log.size()), punches.size());
    QCOMPARE(QString::fromStdString(log.back().user_id), punches.back().user_id);
  }

  void bufferPrepareWaits() {
    auto sim = started_sim("127.0.21.6", {"--prepare-delay-ms", "700", "--punches", files_.write(minute_punches(20))});
    RawTerminal terminal(RawTerminal::Carrier::Tcp, "127.0.21.6", sim->port());
    QVERIFY(terminal.open_session());
    Clock::time_point asked = Clock::now();
    QVERIFY(terminal.request(zk::code::kGetFreeSizes).has_value());
    QVERIFY2(ms_between(asked, Clock::now()) < 350, "a request other than the prepare waited");
    asked = Clock::now();
    const std::optional<RawPacket> prepared = terminal.request(zk::code::kQueryBuffer, log_query());
    QVERIFY(prepared.has_value());
    QCOMPARE(prepared->packet.command, zk::code::kData);
    QVERIFY2(ms_between(asked, prepared->at) >= 700, qPrintable(QString::number(ms_between(asked, prepared->at))));
  }

  // A prepare slower than the client's preparation limit fails the log read, and only that.
  void slowPrepareFailsTheClientsLogRead() {
    auto sim = started_sim("127.0.21.7", {"--prepare-delay-ms", "2500", "--punches", files_.write(minute_punches(50))});
    zk::Options options = client_options("127.0.21.7", sim->port());
    options.prepare_limit_ms = 1500;
    auto connection = zk::tcp_connector()(options);
    QCOMPARE(connection->get_device_name(), std::string("SIM-TERMINAL"));
    QVERIFY_THROWS_EXCEPTION(zk::Error, connection->get_attendance());
  }
};

QTEST_GUILESS_MAIN(TermsimPacingTest)
#include "tst_termsim_pacing.moc"
