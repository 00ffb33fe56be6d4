// The terminal client against zorvik-termsim: every record layout and transfer form, the
// communication key, every fault switch, an empty and a large log, concurrent clients. Cases
// for the simulator's newer switches (UDP, one session at a time, slow transfers, its clock)
// are skipped while `zorvik-termsim --help` does not name them.
#include <QtTest>

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <future>
#include <utility>

#include "lib/zklib/ZkLib.h"
#include "platform/zk/ZkClient.h"
#include "platform/zk/ZkCodes.h"
#include "platform/zk/ZkReasons.h"
#include "platform/zk/ZkSession.h"
#include "platform/zk/ZkTransport.h"
#include "support/SimProcess.h"

namespace {

// Silence limit used by options_for and quick_lib alike. The simulator delays in the rows below
// are chosen around it: 150, 300 and 700 ms must stay under it, 1500 and 2500 ms over it. Changing
// this value means checking those rows again, or they test the opposite case.
constexpr int kTimeoutMs = 1000;

// The address goes through untrimmed, which the cases with blanks in the address rely on. A
// comm_key of 0 is the default and stands for a client that was given no key.
zk::Options options_for(const QString& address, quint16 port, int comm_key = 0) {
  zk::Options options;
  options.address = address.toStdString();
  options.port = port;
  options.timeout_ms = kTimeoutMs;
  options.comm_key = comm_key;
  return options;
}

// Pads to two digits, so 7 becomes "07". Longer numbers are kept whole, not cut. Both the punch
// file and text_of format with it, so the two sides of a comparison agree character by character.
QString two(int value) { return QString::number(value).rightJustified(2, '0'); }

// Which forms of user id make_punches may mix in: LetterIds adds ids with letters, AnyIds adds
// those and ids with leading zeros. A layout that stores the id as a number gets a narrower style,
// since "0041" could not come back from it as written.
enum IdStyle { NumericIds, LetterIds, AnyIds };

// Ids with letters and leading zeros where the layout can carry them (the 16-byte layout stores a
// number); dates across a leap day.
QList<SimPunchLine> make_punches(int count, int style = AnyIds) {
  // The day moves on every 1,000 records and starts over after 3,000, so record 999 is on the
  // 27th, record 1000 on the 28th and record 3000 on the 27th again.
  static const int kDays[] = {27, 28, 29};
  QList<SimPunchLine> punches;
  for (int i = 0; i < count; ++i) {
    QString id = QString::number(1000 + i % 37);
    // The leading-zero rule comes second and wins where both apply. Record 31 fits both (31 % 5 is
    // 1, 31 % 7 is 3): AnyIds gives "0041", LetterIds "A9cb" and NumericIds "1031".
    if (style != NumericIds && i % 5 == 1) id = "A" + QString::number(i % 11) + "cb";
    if (style == AnyIds && i % 7 == 3) id = "00" + QString::number(40 + i % 3);
    // Punches are 37 seconds apart and wrap at midnight without changing the day: record 2335 is
    // at 23:59:55 and record 2336 at 00:00:32 of the same date. The log is therefore not in time
    // order, and a reader that sorted it would fail the comparison by position.
    const int seconds = (i * 37) % 86400;
    const QString time = QString("2024-02-%1 %2:%3:%4")
                             .arg(kDays[(i / 1000) % 3])
                             .arg(two(seconds / 3600), two(seconds / 60 % 60), two(seconds % 60));
    punches.push_back({id, time});
  }
  return punches;
}

// Gives the same "yyyy-MM-dd hh:mm:ss" text as make_punches writes, so timestamps can be compared
// as strings.
QString text_of(const zk::Timestamp& t) {
  return QString("%1-%2-%3 %4:%5:%6")
      .arg(t.year)
      .arg(two(t.month), two(t.day), two(t.hour), two(t.minute), two(t.second));
}

// Compares by position, so a lost, doubled or swapped record fails the test. The macros return
// from this helper alone: after a mismatch the test is marked failed, but the calling function
// carries on with its next line.
void compare_log(const std::vector<zk::AttendanceRecord>& got, const QList<SimPunchLine>& expected) {
  // Must come before the loop, which indexes got by the length of expected; a shorter log ends
  // here instead of being read past its end.
  QCOMPARE(static_cast<qsizetype>(got.size()), expected.size());
  for (qsizetype i = 0; i < expected.size(); ++i) {
    // Stops at the first difference and names both records, which tells a shift of the whole log
    // from a single damaged record.
    if (QString::fromStdString(got[static_cast<std::size_t>(i)].user_id) != expected[i].user_id ||
        text_of(got[static_cast<std::size_t>(i)].timestamp) != expected[i].time)
      QFAIL(qPrintable(QString("record %1: got %2 %3, expected %4 %5")
                           .arg(i)
                           .arg(QString::fromStdString(got[static_cast<std::size_t>(i)].user_id),
                                text_of(got[static_cast<std::size_t>(i)].timestamp), expected[i].user_id,
                                expected[i].time)));
  }
}

// Looks at user and time alone, the two fields the punch files carry. Other fields of
// AttendanceRecord may differ unnoticed.
bool same_record(const zk::AttendanceRecord& a, const zk::AttendanceRecord& b) {
  return a.user_id == b.user_id && text_of(a.timestamp) == text_of(b.timestamp);
}

// QSKIP returns from the enclosing function, so this belongs directly in a test function, before
// the simulator is started. The flag has to be a string literal because it is pasted into the
// message; a flag held in a variable needs the check written out, as in
// slowTransfersAreReadExactly.
#define REQUIRE_SWITCH(flag) \
  if (!simulator_has(flag)) QSKIP("zorvik-termsim has no " flag " yet")

// ZkLib as the application has it, with the test's silence limit and no echo check.
ZkLib quick_lib(std::shared_ptr<TerminalSessions> sessions = nullptr) {
  // Passing the same sessions object to several calls makes the resulting ZkLib objects share it;
  // without an argument the pointer stays null.
  TerminalAccess access;
  access.timeout_ms = kTimeoutMs;
  access.sessions = std::move(sessions);
  return ZkLib(0, access);
}

}  // namespace

// Qt Test runs each private slot as a test, and a slot with a partner named with _data once for
// each row the partner adds. The tests follow one path: make_punches builds the expected log,
// punch_file writes it for a simulator process of the test's own, a client reads it back, and
// compare_log holds the two against each other. The tests pass no state on, so they can be run
// singly.
class ZkSimulatorTest : public QObject {
  Q_OBJECT

 private:
  // Holds the punch files until the test object is destroyed, so a file outlasts the simulator
  // that was started with it.
  QTemporaryDir dir_;
  // The counter gives each call a new file name, so no test overwrites the log of another. A
  // failed write ends the whole run through qFatal, because the QVERIFY macros return without a
  // value and cannot be used in a function that returns a path.
  QString punch_file(const QList<SimPunchLine>& punches) {
    static int serial = 0;
    const QString path = dir_.filePath(QString("punches-%1.csv").arg(++serial));
    if (!write_punch_file(path, punches)) qFatal("cannot write %s", qPrintable(path));
    return path;
  }

 private slots:
  void readsEveryLayoutAndTransferForm_data() {
    // Column names and types must match the QFETCH lines of the test itself; Qt checks them at run
    // time, not when compiling.
    QTest::addColumn<int>("punchCount");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("idStyle");
    // Rows that pass no --record-size run with the simulator's own default. The counts decide the
    // transfer form along with the arguments: 20 records of 40 bytes are 800 bytes, while 3,000 of
    // them are 120,000 and have to come in pieces.
    const struct {
      const char* name;
      int count;
      QStringList arguments;
      int ids;
    } rows[] = {
        {"40 direct reply", 20, {"--record-size", "40"}, AnyIds},
        {"40 one fragment per chunk", 3000, {"--record-size", "40"}, AnyIds},
        {"40 fragments of 1008", 3000, {"--record-size", "40", "--fragment-size", "1008"}, AnyIds},
        {"40 fragments of 1024", 700, {"--record-size", "40", "--fragment-size", "1024"}, AnyIds},
        {"40 every chunk prepared", 100, {"--direct-threshold", "0", "--fragment-size", "333"}, AnyIds},
        {"40 large direct reply", 500, {"--direct-threshold", "100000"}, AnyIds},
        {"49 direct reply", 10, {"--record-size", "49"}, AnyIds},
        {"49 chunked", 3000, {"--record-size", "49", "--fragment-size", "1008"}, AnyIds},
        {"16 chunked", 3000, {"--record-size", "16"}, NumericIds},
        {"16 letters map through users", 200, {"--record-size", "16"}, LetterIds},
        {"8 direct reply", 30, {"--record-size", "8"}, AnyIds},
        {"8 chunked", 3000, {"--record-size", "8", "--fragment-size", "1008"}, AnyIds},
        {"40 zero counts", 3000, {"--zero-counts"}, AnyIds},
        {"49 zero counts", 500, {"--record-size", "49", "--zero-counts"}, AnyIds},
        {"16 zero counts", 500, {"--record-size", "16", "--zero-counts"}, NumericIds},
        {"8 zero counts", 500, {"--record-size", "8", "--zero-counts"}, AnyIds},
        {"split writes", 300, {"--split-writes", "--fragment-size", "1008"}, AnyIds},
        {"split writes 8", 100, {"--split-writes", "--record-size", "8"}, AnyIds},
        {"coalesced replies", 3000, {"--coalesce", "--fragment-size", "1008"}, AnyIds},
        {"delay below the time-out", 3000, {"--delay-ms", "150", "--fragment-size", "1008"}, AnyIds},
        {"no closing acknowledgement", 3000, {"--no-trailing-ack", "--fragment-size", "1008"}, AnyIds},
    };
    for (const auto& row : rows) QTest::newRow(row.name) << row.count << row.arguments << row.ids;
  }

  void readsEveryLayoutAndTransferForm() {
    QFETCH(int, punchCount);
    QFETCH(QStringList, arguments);
    QFETCH(int, idStyle);
    // Objects are destroyed in reverse order, so the connection declared after the simulator
    // closes while the simulator is still running. The other tests keep to this order too.
    const QList<SimPunchLine> punches = make_punches(punchCount, idStyle);
    SimProcess sim;
    QVERIFY2(sim.start("127.0.10.2", arguments + QStringList{"--punches", punch_file(punches)}),
             qPrintable(sim.errors()));
    auto connection = zk::tcp_connector()(options_for("127.0.10.2", sim.port()));
    compare_log(connection->get_attendance(), punches);
    // The session stays usable: a second read gives the same log.
    compare_log(connection->get_attendance(), punches);
  }

  // A terminal that refuses its log and reports no records may be empty or may be firmware that
  // reports no count: the read fails with the reason rather than passing for an empty log.
  void emptyLogIsNotTakenForARead_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("empty log") << QStringList{};
    QTest::newRow("empty log zero counts") << QStringList{"--zero-counts"};
  }
  void emptyLogIsNotTakenForARead() {
    QFETCH(QStringList, arguments);
    SimProcess sim;
    QVERIFY2(sim.start("127.0.10.2", arguments + QStringList{"--punches", punch_file({})}), qPrintable(sim.errors()));
    auto connection = zk::tcp_connector()(options_for("127.0.10.2", sim.port()));
    // The second pass shows that the refusal left the session in step: it has to give the same
    // reason, not an error about a broken connection.
    for (int read = 0; read < 2; ++read) {  // the session stays usable
      // QFAIL returns from the test and throws no zk::Error, so the handler below cannot mistake a
      // log wrongly returned as empty for the expected failure.
      try {
        connection->get_attendance();
        QFAIL("an empty read");
      } catch (const zk::Error& error) {
        QCOMPARE(QString(error.what()), QString(zk::reason::kEmptyOrRefused));
      }
    }
  }

  // The log read from a record's place: the record there is checked against the caller's
  // fingerprint first; a terminal that refuses the offset, a fingerprint found elsewhere, or
  // records that need the user table give the whole log, nothing lost.
  void tailReadFromARecordsPlace_data() {
    // With 3,000 records, starting at 2998 gives back two: the known record the fingerprint is
    // checked against, and the one that is new. Starting at 1499 gives 1,501, again one known
    // record and then the 1,500 new ones.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("first");          // where the read is to start
    QTest::addColumn<int>("fingerprintAt");  // the record the fingerprint names
    QTest::addColumn<bool>("tail");          // read from the place, or the whole log
    QTest::newRow("count grew by one") << QStringList{} << 2998 << 2998 << true;
    QTest::newRow("count grew by one, udp") << QStringList{"--udp"} << 2998 << 2998 << true;
    QTest::newRow("count grew by 1,500") << QStringList{"--fragment-size", "1008"} << 1499 << 1499 << true;
    QTest::newRow("49-byte records") << QStringList{"--record-size", "49"} << 2998 << 2998 << true;
    QTest::newRow("terminal refuses the offset") << QStringList{"--refuse-offset-reads"} << 2998 << 2998 << false;
    // The place asked for holds record 2998 but the fingerprint is that of record 2990, as if
    // eight records had gone from the front of the log. Reading on from 2998 would miss records,
    // so the whole log is expected.
    QTest::newRow("log shifted: the fingerprint is earlier") << QStringList{} << 2998 << 2990 << false;
    QTest::newRow("8-byte records name no user") << QStringList{"--record-size", "8"} << 2998 << 2998 << false;
    QTest::newRow("16-byte records") << QStringList{"--record-size", "16"} << 2998 << 2998 << false;
  }
  void tailReadFromARecordsPlace() {
    QFETCH(QStringList, arguments);
    QFETCH(int, first);
    QFETCH(int, fingerprintAt);
    QFETCH(bool, tail);
    // Numeric ids, because the same punches also go through the 16-byte layout.
    const QList<SimPunchLine> punches = make_punches(3000, NumericIds);
    SimProcess sim;
    QVERIFY2(sim.start("127.0.10.66", arguments + QStringList{"--punches", punch_file(punches)}),
             qPrintable(sim.errors()));
    zk::Options options = options_for("127.0.10.66", sim.port());
    const bool udp = arguments.contains("--udp");
    options.transport = udp ? zk::TransportKind::udp : zk::TransportKind::tcp;
    // The connection is a temporary and is gone at the end of this statement, before the session
    // below is opened. The log it read serves both as the source of the fingerprint and as the
    // reference for the partial read.
    const std::vector<zk::AttendanceRecord> whole = zk::network_connector()(options)->get_attendance();
    compare_log(whole, punches);

    // Declared before the session because the counting transport writes to it for as long as the
    // session lives.
    zk::TransportCounts counts;
    // The session is put together by hand here, since the connectors offer no place to wrap the
    // transport in a counter.
    auto way = udp ? zk::connect_udp(options.address, options.port, kTimeoutMs)
                   : zk::connect_tcp(options.address, options.port, kTimeoutMs);
    zk::Session session(zk::counted(std::move(way), counts), options);
    session.open(0);
    const zk::AttendanceRecord fingerprint = whole[static_cast<std::size_t>(fingerprintAt)];
    // The callback is the caller's side of the check: it is handed a record from the terminal and
    // says whether it is the known one. The position alone proves nothing, as the log may have
    // shifted.
    const zk::LogTail read = session.get_attendance_from(static_cast<std::size_t>(first),
                                                         [&](const zk::AttendanceRecord& record) {
                                                           return same_record(record, fingerprint);
                                                         });
    // The result says where its records begin. After falling back to the whole log that is 0, not
    // the place asked for, and a caller that ignored it would put the records in the wrong
    // positions.
    const std::size_t from = tail ? static_cast<std::size_t>(first) : 0;
    QCOMPARE(read.first, from);
    QCOMPARE(read.records.size(), whole.size() - from);
    for (std::size_t i = 0; i < read.records.size(); ++i) QVERIFY(same_record(read.records[i], whole[from + i]));
    if (tail) {
      // Proves that the rest of the log was not fetched and thrown away. 50 bytes a record is just
      // above the largest layout of 49, with 500 for everything else: two records may cost under
      // 600 bytes, where the whole log at 40 bytes a record takes 120,000.
      QVERIFY2(counts.bytes_received < read.records.size() * 50 + 500,
               qPrintable(QString::number(counts.bytes_received)));
      if (!udp) QCOMPARE(counts.chunk_reads, 1);
    } else {
      // The smallest layout has 8 bytes a record, so more than 24,000 bytes must have arrived for
      // 3,000 records, whichever layout the row uses.
      QVERIFY2(counts.bytes_received > whole.size() * 8, qPrintable(QString::number(counts.bytes_received)));
    }
    // The session stays in step: the whole log again.
    compare_log(session.get_attendance(), punches);
  }

  // Over UDP lost datagrams are asked for again: the log is read exactly, however many are lost
  // (as long as not every ask is).
  void udpReadsExactlyThroughLostDatagrams_data() {
    // The loss arguments differ in kind: a share lost at random, with a seed in one row, and a
    // fixed count that loses datagrams at regular intervals.
    QTest::addColumn<QStringList>("loss");
    QTest::addColumn<int>("punchCount");
    QTest::newRow("1 % lost at random, 100,000 records") << QStringList{"--drop-percent", "1"} << 100000;
    QTest::newRow("5 % lost at random") << QStringList{"--drop-percent", "5", "--drop-seed", "7"} << 5000;
    QTest::newRow("every 10th lost") << QStringList{"--drop-every", "10"} << 5000;
    QTest::newRow("every 7th lost") << QStringList{"--drop-every", "7"} << 2000;
  }
  void udpReadsExactlyThroughLostDatagrams() {
    QFETCH(QStringList, loss);
    QFETCH(int, punchCount);
    const QList<SimPunchLine> punches = make_punches(punchCount, NumericIds);
    SimProcess sim;
    QVERIFY2(sim.start("127.0.10.67",
                       loss + QStringList{"--udp", "--frame-gap-ms", "0", "--punches", punch_file(punches)}),
             qPrintable(sim.errors()));
    zk::Options options = options_for("127.0.10.67", sim.port());
    // The handler puts the client's own reason into the test report, which an exception leaving
    // the test function would not do.
    try {
      auto connection = zk::udp_connector()(options);
      // A short exchange before the long one, so that ordinary commands as well as the log
      // transfer are run over the lossy line.
      QCOMPARE(connection->get_serialnumber(), std::string("SIM0001234567"));
      compare_log(connection->get_attendance(), punches);
    } catch (const zk::Error& error) {
      QFAIL(error.what());
    }
  }

  // At 30,000 records the three dates come round ten times, so position is the one thing that
  // tells the passes apart. With ids of any style, this is also the longest log here that mixes
  // letters and leading zeros.
  void largeLogReadCompletelyInOrder() {
    const QList<SimPunchLine> punches = make_punches(30000);
    SimProcess sim;
    QVERIFY2(sim.start("127.0.10.3", {"--fragment-size", "1008", "--punches", punch_file(punches)}),
             qPrintable(sim.errors()));
    auto connection = zk::tcp_connector()(options_for("127.0.10.3", sim.port()));
    compare_log(connection->get_attendance(), punches);
  }

  // The expected columns are separate from the input because the client tidies what it reads: the
  // blank at the end of the name is dropped, and the equals signs are taken out of the serial
  // ("XY=99=" gives "XY99") while the name keeps its own ("Gate=1"). A name that was never set is
  // an empty string and no error.
  void nameAndSerial_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("serial");
    QTest::addColumn<QString>("expectedName");
    QTest::addColumn<QString>("expectedSerial");
    QTest::newRow("defaults") << "SIM-TERMINAL"
                              << "SIM0001234567"
                              << "SIM-TERMINAL"
                              << "SIM0001234567";
    QTest::newRow("spaces and umlaut") << "Tür Nord 2 "
                                       << "AB 12"
                                       << "Tür Nord 2"
                                       << "AB 12";
    QTest::newRow("stray equals in serial") << "Gate=1"
                                            << "XY=99="
                                            << "Gate=1"
                                            << "XY99";
    QTest::newRow("name never set") << ""
                                    << "S1"
                                    << ""
                                    << "S1";
  }

  void nameAndSerial() {
    QFETCH(QString, name);
    QFETCH(QString, serial);
    QFETCH(QString, expectedName);
    QFETCH(QString, expectedSerial);
    SimProcess sim;
    QVERIFY2(sim.start("127.0.10.4", {"--name", name, "--serial", serial}), qPrintable(sim.errors()));
    auto connection = zk::tcp_connector()(options_for("127.0.10.4", sim.port()));
    QCOMPARE(QString::fromStdString(connection->get_device_name()), expectedName);
    QCOMPARE(QString::fromStdString(connection->get_serialnumber()), expectedSerial);
  }

  // Unlike an empty name, an empty serial must throw, so that a caller never gets "" as a
  // terminal's identity.
  void missingSerialIsAnError() {
    SimProcess sim;
    QVERIFY2(sim.start("127.0.10.4", {"--serial", ""}), qPrintable(sim.errors()));
    auto connection = zk::tcp_connector()(options_for("127.0.10.4", sim.port()));
    QVERIFY_THROWS_EXCEPTION(zk::Error, connection->get_serialnumber());
  }

  // The key is compared only where the terminal has one: with 0 on the terminal, a client key of 7
  // is let in, while a client without a key is turned away by a terminal that has 5.
  void communicationKey_data() {
    QTest::addColumn<int>("terminalKey");
    QTest::addColumn<int>("clientKey");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("right single digit") << 5 << 5 << true;
    QTest::newRow("right large") << 123456 << 123456 << true;
    QTest::newRow("wrong") << 5 << 4 << false;
    QTest::newRow("missing") << 5 << 0 << false;
    QTest::newRow("terminal without key") << 0 << 7 << true;
  }

  void communicationKey() {
    QFETCH(int, terminalKey);
    QFETCH(int, clientKey);
    QFETCH(bool, accepted);
    const QList<SimPunchLine> punches = make_punches(50);
    SimProcess sim;
    QVERIFY2(sim.start("127.0.10.5", {"--comm-key", QString::number(terminalKey), "--punches", punch_file(punches)}),
             qPrintable(sim.errors()));
    const zk::Options options = options_for("127.0.10.5", sim.port(), clientKey);
    // The refusal has to come out of the connector call itself, so the caller never holds a
    // connection that was not let in. Nothing is left to read after that.
    if (!accepted) {
      QVERIFY_THROWS_EXCEPTION(zk::Error, zk::tcp_connector()(options));
      return;
    }
    auto connection = zk::tcp_connector()(options);
    QCOMPARE(connection->get_device_name(), std::string("SIM-TERMINAL"));
    compare_log(connection->get_attendance(), punches);
  }

  void faultsGiveErrorsWithinTheTimeOut_data() {
    // duringConnect says which call has to fail. At 40 bytes a record the log is 120,000 bytes, so
    // a connection cut after 3,000 to 65,551 bytes survives the connect and breaks during the
    // read; one cut after 11 bytes does not get that far.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("duringConnect");
    QTest::newRow("refuse") << QStringList{"--refuse"} << true;
    QTest::newRow("drop in the connect reply") << QStringList{"--drop-after-bytes", "11"} << true;
    QTest::newRow("drop mid-chunk") << QStringList{"--drop-after-bytes", "40000"} << false;
    QTest::newRow("drop mid-fragment") << QStringList{"--drop-after-bytes", "5000", "--fragment-size", "1008"} << false;
    QTest::newRow("drop mid-fragment, split")
        << QStringList{"--drop-after-bytes", "3000", "--fragment-size", "1008", "--split-writes"} << false;
    QTest::newRow("drop before the trailing ack") << QStringList{"--drop-after-bytes", "65551"} << false;
    QTest::newRow("delay beyond the time-out") << QStringList{"--delay-ms", "1500"} << true;
  }

  void faultsGiveErrorsWithinTheTimeOut() {
    QFETCH(QStringList, arguments);
    QFETCH(bool, duringConnect);
    const QList<SimPunchLine> punches = make_punches(3000);
    SimProcess sim;
    QVERIFY2(sim.start("127.0.10.6", arguments + QStringList{"--punches", punch_file(punches)}),
             qPrintable(sim.errors()));
    // Started after the simulator is up, so the time the process needs to start does not count
    // towards the limit.
    QElapsedTimer clock;
    clock.start();
    if (duringConnect) {
      QVERIFY_THROWS_EXCEPTION(zk::Error, zk::tcp_connector()(options_for("127.0.10.6", sim.port())));
    } else {
      auto connection = zk::tcp_connector()(options_for("127.0.10.6", sim.port()));
      QVERIFY_THROWS_EXCEPTION(zk::Error, connection->get_attendance());
      // A broken session is not reused.
      QVERIFY_THROWS_EXCEPTION(zk::Error, connection->get_device_name());
    }
    // Covers the connect and both failing calls together: under 3 seconds for a time-out of 1. A
    // client that ran into the time-out again for each further call on the broken session would
    // soon exceed it.
    QVERIFY2(clock.elapsed() < 3 * kTimeoutMs, qPrintable(QString::number(clock.elapsed())));
  }

  // No simulator is started here, and no other test uses this address, so the connect attempt
  // itself has to report the failure.
  void nothingListeningIsAnError() {
    QVERIFY_THROWS_EXCEPTION(zk::Error, zk::tcp_connector()(options_for("127.0.10.7", 4370)));
  }

  // The blanks must be rejected, not trimmed away, and the failure must be a zk::Error like any
  // other connect failure. The name ends in .invalid, a domain reserved so that it never resolves.
  void unusableAddressTextIsAnError_data() {
    QTest::addColumn<QString>("address");
    QTest::newRow("empty") << "";
    QTest::newRow("blank") << " ";
    QTest::newRow("trailing blank") << "127.0.10.8 ";
    QTest::newRow("inner blank") << "127.0 .10.8";
    QTest::newRow("no such name") << "no-such-host.invalid";
  }

  void unusableAddressTextIsAnError() {
    QFETCH(QString, address);
    QVERIFY_THROWS_EXCEPTION(zk::Error, zk::tcp_connector()(options_for(address, 4370)));
  }

  void concurrentClientsEachReadTheWholeLog() {
    const QList<SimPunchLine> punches = make_punches(5000);
    SimProcess sim;
    QVERIFY2(sim.start("127.0.10.9", {"--fragment-size", "1008", "--punches", punch_file(punches)}),
             qPrintable(sim.errors()));
    const zk::Options options = options_for("127.0.10.9", sim.port());
    // Declared after the simulator on purpose: a future from std::async waits for its thread when
    // destroyed, so the simulator outlives the readers even if the test returns early.
    std::vector<std::future<std::vector<zk::AttendanceRecord>>> readers;
    // std::launch::async is needed for real overlap; a deferred call would not run until get() and
    // the clients would come one after another. Each thread has its own copy of the options and
    // its own connection.
    for (int i = 0; i < 4; ++i)
      readers.push_back(
          std::async(std::launch::async, [options] { return zk::tcp_connector()(options)->get_attendance(); }));
    // The logs are compared on the test's own thread, and get() rethrows here whatever a reader
    // threw.
    for (auto& reader : readers) compare_log(reader.get(), punches);
  }

  // --- Cases for the simulator's newer switches; skipped until it has them. ---

  void udpOnlyTerminalIsReadOverUdp() {
    REQUIRE_SWITCH("--udp");
    const QList<SimPunchLine> punches = make_punches(3000);
    SimProcess sim;
    // open_device is given an address without a port, so the simulator is put on the fixed port
    // 4370 instead of one of its own choice.
    QVERIFY2(sim.start("127.0.10.60", {"--udp", "--punches", punch_file(punches)}, 4370), qPrintable(sim.errors()));
    const ZkLib zk_lib = quick_lib();
    {
      // The inner scope closes the first connection before the terminal is opened again.
      // open_device reports failure through an empty connection and a reason, so the connection
      // has to be checked before use.
      const OpenResult opened = zk_lib.open_device("127.0.10.60");
      QVERIFY2(opened.connection, opened.reason.c_str());
      compare_log(opened.connection->get_attendance(), punches);
    }
    // The first opening must have recorded that UDP was the way that worked. The second opening
    // then runs with that record in place, and reading the name shows that its connection works.
    QCOMPARE(zk_lib.sessions()->transport_for("127.0.10.60"), zk::TransportKind::udp);
    const OpenResult again = zk_lib.open_device("127.0.10.60");
    QVERIFY2(again.connection, again.reason.c_str());
    QCOMPARE(again.connection->get_device_name(), std::string("SIM-TERMINAL"));
  }

  void udpAlsoTerminalIsReadBothWays() {
    REQUIRE_SWITCH("--udp-also");
    const QList<SimPunchLine> punches = make_punches(2000);
    SimProcess sim;
    QVERIFY2(sim.start("127.0.10.61", {"--udp-also", "--comm-key", "5", "--punches", punch_file(punches)}, 4370),
             qPrintable(sim.errors()));
    // Each connection is a temporary that ends with its statement, so the UDP session is closed
    // before the TCP one begins. Both have to present the key, so the key exchange is covered on
    // either transport.
    compare_log(zk::udp_connector()(options_for("127.0.10.61", 4370, 5))->get_attendance(), punches);
    compare_log(zk::tcp_connector()(options_for("127.0.10.61", 4370, 5))->get_attendance(), punches);
  }

  void singleSessionTerminalServesEveryThreadInTurn() {
    REQUIRE_SWITCH("--single-session");
    const QList<SimPunchLine> punches = make_punches(5000);
    SimProcess sim;
    QVERIFY2(sim.start("127.0.10.62", {"--single-session", "--fragment-size", "1008", "--punches", punch_file(punches)},
                       4370),
             qPrintable(sim.errors()));
    // The one object the three threads share. Each thread builds its own ZkLib around it, so any
    // taking of turns at the terminal has to go through here.
    const auto sessions = std::make_shared<TerminalSessions>();
    std::vector<std::future<std::vector<zk::AttendanceRecord>>> readers;
    for (int i = 0; i < 3; ++i) {
      readers.push_back(std::async(std::launch::async, [sessions] {
        const OpenResult opened = quick_lib(sessions).open_device("127.0.10.62");
        // Turns a failed opening into an exception, which the future carries to the main thread
        // with its reason; otherwise the next line would use an empty connection.
        if (!opened.connection) throw zk::Error(opened.reason, opened.failure);
        return opened.connection->get_attendance();
      }));
    }
    for (auto& reader : readers) compare_log(reader.get(), punches);
  }

  void slowTransfersAreReadExactly_data() {
    // The flag stands apart from the arguments so that each row can be skipped by itself when the
    // simulator lacks that one switch.
    QTest::addColumn<QString>("flag");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("punchCount");
    // The limit is on silence, not on the whole transfer. 300 records of 40 bytes are 12,000
    // bytes, about 12 fragments of 1008; at 300 ms between them the read takes over 3 seconds, yet
    // no single gap reaches the 1-second limit.
    QTest::newRow("frame gaps under the limit")
        << "--frame-gap-ms" << QStringList{"--frame-gap-ms", "300", "--fragment-size", "1008"} << 300;
    QTest::newRow("slow rate") << "--rate" << QStringList{"--rate", "20000"} << 300;
    QTest::newRow("slow prepare") << "--prepare-delay-ms" << QStringList{"--prepare-delay-ms", "700"} << 3000;
  }
  void slowTransfersAreReadExactly() {
    QFETCH(QString, flag);
    QFETCH(QStringList, arguments);
    QFETCH(int, punchCount);
    if (!simulator_has(flag)) QSKIP(qPrintable("zorvik-termsim has no " + flag + " yet"));
    const QList<SimPunchLine> punches = make_punches(punchCount);
    SimProcess sim;
    QVERIFY2(sim.start("127.0.10.63", arguments + QStringList{"--punches", punch_file(punches)}),
             qPrintable(sim.errors()));
    compare_log(zk::tcp_connector()(options_for("127.0.10.63", sim.port()))->get_attendance(), punches);
  }

  // A terminal preparing a large log answers the log request late: the read waits beyond the
  // silence limit, up to the preparation limit, and says meanwhile that the log is being prepared.
  void longPreparationIsWaitedFor_data() {
    QTest::addColumn<QString>("transport");
    QTest::newRow("tcp") << "tcp";
    QTest::newRow("udp") << "udp";
  }
  void longPreparationIsWaitedFor() {
    QFETCH(QString, transport);
    const QList<SimPunchLine> punches = make_punches(3000);
    SimProcess sim;
    // The 2500 ms are well beyond the silence limit of 1000, so the read succeeds only if waiting
    // for the log request has a limit of its own. prepare_limit_ms is left at its default here.
    QStringList arguments = {"--prepare-delay-ms", "2500", "--punches", punch_file(punches)};
    if (transport == "udp") arguments << "--udp";
    QVERIFY2(sim.start("127.0.10.65", arguments), qPrintable(sim.errors()));
    zk::Options options = options_for("127.0.10.65", sim.port());
    options.transport = transport == "udp" ? zk::TransportKind::udp : zk::TransportKind::tcp;
    // The callback holds a reference to this list, so the list is declared before the connection
    // that reports to it. The connection ends with the read statement, after which the list is
    // complete.
    std::vector<std::pair<std::size_t, std::size_t>> reports;
    options.on_progress = [&reports](std::size_t read, std::size_t total) { reports.emplace_back(read, total); };
    compare_log(zk::network_connector()(options)->get_attendance(), punches);
    // The preparing notice is an ordinary progress report with kPreparingLog in place of the
    // total, so a display has to test for that value before working out a percentage. It may come
    // anywhere in the list; the last report must be the full count.
    const auto preparing = std::find(reports.begin(), reports.end(), std::make_pair(std::size_t{0}, zk::kPreparingLog));
    QVERIFY(preparing != reports.end());
    QCOMPARE(reports.back(), std::make_pair(std::size_t{3000}, std::size_t{3000}));
  }

  void slowPrepareBeyondTheLimitStopsTheRead() {
    REQUIRE_SWITCH("--prepare-delay-ms");
    SimProcess sim;
    QVERIFY2(sim.start("127.0.10.64", {"--prepare-delay-ms", "2500", "--punches", punch_file(make_punches(3000))}),
             qPrintable(sim.errors()));
    zk::Options options = options_for("127.0.10.64", sim.port());
    // Set between the two other times: above the silence limit of 1000 ms, so that it is this
    // limit that ends the read, and below the 2500 ms the simulator takes, so that it does end.
    options.prepare_limit_ms = 1500;
    auto connection = zk::tcp_connector()(options);
    try {
      connection->get_attendance();
      QFAIL("the read did not stop");
    } catch (const zk::Error& error) {
      // Callers can tell a time-out by its kind without parsing the text. The text is checked word
      // for word as well: it shows the total, known although no record had arrived, and the limit
      // of 1500 ms as 1.5 s.
      QCOMPARE(error.kind(), zk::Failure::timed_out);
      QCOMPARE(QString(error.what()),
               QString("stopped after 0 of 3,000 records: no answer to the log request within 1.5 s"));
    }
  }

  void terminalClockIsRead() {
    REQUIRE_SWITCH("--clock-offset");
    SimProcess sim;
    QVERIFY2(sim.start("127.0.10.65", {"--clock-offset", "3600"}), qPrintable(sim.errors()));
    const zk::Timestamp t = zk::tcp_connector()(options_for("127.0.10.65", sim.port()))->get_time();
    // A terminal's timestamp names no time zone, so it is taken as local time and set against the
    // local clock; the simulator runs on the same machine. With 12:00:00 here and 13:00:00 there,
    // ahead is 3600. The 10 seconds either way allow for whole seconds and the time the exchange
    // takes.
    const QDateTime terminal(QDate(t.year, t.month, t.day), QTime(t.hour, t.minute, t.second));
    const qint64 ahead = QDateTime::currentDateTime().secsTo(terminal);
    QVERIFY2(ahead > 3600 - 10 && ahead < 3600 + 10, qPrintable(QString::number(ahead)));
  }
};

// Runs the tests with a QCoreApplication, so no display is needed. The moc include after it is
// required because a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(ZkSimulatorTest)
#include "tst_zk_simulator.moc"
