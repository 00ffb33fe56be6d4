// The log the simulator serves: dates the terminal's clock packed that are no sane date, in
// every record layout; a log that drops its oldest punch when full; a punch file re-read on
// SIGHUP.
#include <QtTest>

#include <signal.h>

#include <algorithm>

#include "RawTerminal.h"
#include "SimRecords.h"
#include "TermsimFixture.h"
#include "platform/zk/ZkCodes.h"

namespace {

// Punch-file ids and times of a log as the simulator serves it (8-byte records through the
// user table).
QList<SimPunchLine> served_log(RawTerminal& terminal, int record_size) {
  const RawTableRead log = terminal.read_table(zk::code::kAttendanceTable, 65472);
  if (!log.complete) return {};
  QList<QString> ids;
  if (record_size == 8) {
    terminal.request(zk::code::kFreeBuffer);
    ids = user_ids_of(terminal.read_table(zk::code::kUserTable, 65472).dataset);
  }
  QList<SimPunchLine> punches;
  for (const SimRecord& r : records_of(log.dataset, record_size))
    punches.push_back({record_size == 8 ? ids.value(r.user.toInt() - 1) : r.user, unpacked(r.time)});
  return punches;
}

QString text_of(const QList<SimPunchLine>& punches) {
  QStringList lines;
  for (const SimPunchLine& p : punches) lines << p.user_id + "," + p.time;
  return lines.join(" | ");
}

}  // namespace

class TermsimLogTest : public QObject {
  Q_OBJECT

 private:
  PunchFiles files_;

 private slots:
  void garbageDatesServedInEveryLayout_data() {
    QTest::addColumn<int>("recordSize");
    QTest::addColumn<QStringList>("arguments");
    for (int size : {40, 49, 16, 8}) {
      QTest::addRow("%d direct", size) << size << QStringList{};
      QTest::addRow("%d prepared in fragments", size)
          << size << QStringList{"--direct-threshold", "0", "--fragment-size", "7"};
    }
  }

  void garbageDatesServedInEveryLayout() {
    QFETCH(int, recordSize);
    QFETCH(QStringList, arguments);
    const QList<SimPunchLine> punches = {
        {"1001", "2024-03-15 08:00:00"}, {"1002", "2063-11-30 23:59:59"}, {"1003", "2133-08-18 06:28:15"},
        {"1001", "2025-02-30 21:12:20"}, {"1002", "2000-01-01 00:00:00"}, {"1003", "2099-12-31 23:59:59"},
        {"1001", "2024-03-15 17:30:15"},
    };
    auto sim = started_sim("127.0.25.2", arguments + QStringList{"--record-size", QString::number(recordSize),
                                                                 "--punches", files_.write(punches)});
    RawTerminal terminal(RawTerminal::Carrier::Tcp, "127.0.25.2", sim->port());
    QVERIFY(terminal.open_session());
    QCOMPARE(text_of(served_log(terminal, recordSize)), text_of(punches));
  }

  void fullLogDropsItsOldest_data() {
    QTest::addColumn<int>("recordSize");
    QTest::newRow("40") << 40;
    QTest::newRow("8, users keep their numbers") << 8;
  }

  void fullLogDropsItsOldest() {
    QFETCH(int, recordSize);
    const QList<SimPunchLine> file = minute_punches(12);
    auto sim = started_sim("127.0.25.4", {"--record-size", QString::number(recordSize), "--drop-oldest-when-full", "8",
                                          "--add-punch-every-ms", "60", "--punches", files_.write(file)});
    RawTerminal terminal(RawTerminal::Carrier::Tcp, "127.0.25.4", sim->port());
    QVERIFY(terminal.open_session());
    // What the log may hold: the file's newest punches, then added ones whose users take turns
    // in the order the terminal first saw them (1000 ... 1011).
    const auto check = [&](const QList<SimPunchLine>& log) {
      QString previous;
      for (const SimPunchLine& punch : log) {
        if (punch.time <= file.back().time) {
          const auto same = [&](const SimPunchLine& p) { return p.user_id == punch.user_id && p.time == punch.time; };
          if (std::none_of(file.begin(), file.end(), same)) return false;
        } else if (!previous.isEmpty() && punch.user_id.toInt() != 1000 + (previous.toInt() - 1000 + 1) % 12) {
          return false;
        }
        previous = punch.user_id;
      }
      return log.size() == 8;
    };
    QList<SimPunchLine> log = served_log(terminal, recordSize);
    // The file's first punches went at once, the log being full from the start; the rest go as
    // new ones come, and the log never holds more than 8.
    QVERIFY2(check(log) && log.front().time >= file[4].time, qPrintable(text_of(log)));
    for (int round = 0; round < 30 && log.front().time <= file.back().time; ++round) {
      QTest::qWait(60);
      terminal.request(zk::code::kFreeBuffer);
      log = served_log(terminal, recordSize);
      QVERIFY2(check(log), qPrintable(text_of(log)));
    }
    QVERIFY2(log.front().time > file.back().time, qPrintable(text_of(log)));
    const std::optional<RawPacket> counts = terminal.request(zk::code::kGetFreeSizes);
    QVERIFY(counts && counts->packet.data.size() >= 80);
    QCOMPARE(zk::read_u32(counts->packet.data.data() + 32), 8u);  // records
    QCOMPARE(zk::read_u32(counts->packet.data.data() + 64), 8u);  // capacity
    QCOMPARE(zk::read_u32(counts->packet.data.data() + 76), 0u);  // room left
  }

  void clientReadsTheLogAsItStandsAtEachVisit() {
    auto sim = started_sim("127.0.25.5", {"--drop-oldest-when-full", "5", "--add-punch-every-ms", "50", "--punches",
                                          files_.write(minute_punches(5))});
    QTest::qWait(300);
    const auto log = zk::tcp_connector()(client_options("127.0.25.5", sim->port()))->get_attendance();
    QCOMPARE(log.size(), std::size_t{5});
    QVERIFY(log.back().timestamp.year >= 2025);  // stamped by the terminal's clock, not the file's 2024
  }

  void punchFileReReadOnHangUp() {
    const QString path = files_.write(minute_punches(3));
    auto sim = started_sim("127.0.25.6", {"--punches", path});
    RawTerminal terminal(RawTerminal::Carrier::Tcp, "127.0.25.6", sim->port());
    QVERIFY(terminal.open_session());
    QCOMPARE(text_of(served_log(terminal, 40)), text_of(minute_punches(3)));

    const QList<SimPunchLine> replaced = {{"4711", "2063-05-12 07:00:00"}, {"4712", "2024-12-24 18:00:00"}};
    QVERIFY(write_punch_file(path, replaced));
    QCOMPARE(::kill(static_cast<pid_t>(sim->pid()), SIGHUP), 0);
    QTRY_COMPARE_WITH_TIMEOUT((terminal.request(zk::code::kFreeBuffer), text_of(served_log(terminal, 40))),
                              text_of(replaced), 5000);

    // A file that no longer reads leaves the log as it was.
    QVERIFY(write_punch_file(path, {{"4713", "2024-13-01 00:00:00"}}));
    QCOMPARE(::kill(static_cast<pid_t>(sim->pid()), SIGHUP), 0);
    QTest::qWait(300);
    terminal.request(zk::code::kFreeBuffer);
    QCOMPARE(text_of(served_log(terminal, 40)), text_of(replaced));
  }
};

QTEST_GUILESS_MAIN(TermsimLogTest)
#include "tst_termsim_log.moc"
