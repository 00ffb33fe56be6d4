// One line per listed terminal from what the cycles learnt: the last read survives a failure, the
// clock is marked when it is more than two minutes off, names come from the device list, and a
// terminal no longer listed is dropped.
#include <QtTest>

#include "lib/core/TerminalHealth.h"

namespace {

const QDateTime kFirst(QDate(2026, 12, 21), QTime(10, 0, 0));

TerminalState read_terminal(const std::string& address, std::size_t records, long long offset) {
  TerminalState state;
  state.address = address;
  state.read = true;
  state.records = records;
  state.records_known = true;
  state.clock_offset_s = offset;
  return state;
}

TerminalState failed_terminal(const std::string& address, const std::string& reason) {
  TerminalState state;
  state.address = address;
  state.reason = reason;
  return state;
}

PushCycleResult cycle(const QDateTime& finished, std::vector<TerminalState> terminals) {
  PushCycleResult result;
  result.finished = finished;
  result.terminals = std::move(terminals);
  return result;
}

QStringList lines_of(const TerminalHealth& health) {
  QStringList lines;
  for (const std::string& line : health.lines()) lines << QString::fromStdString(line);
  return lines;
}

}  // namespace

class TerminalHealthTest : public QObject {
  Q_OBJECT

 private slots:
  void lines_followTheCycles() {
    TerminalHealth health;
    health.update(
        cycle(kFirst, {read_terminal("127.0.0.2", 12345, -3), failed_terminal("127.0.0.3", "no reply to ping"),
                       read_terminal("127.0.0.4", 7, 600)}));
    health.set_name("127.0.0.2", "Main Gate");
    QCOMPARE(lines_of(health),
             (QStringList{
                 "Main Gate (127.0.0.2): read 2026-12-21 10:00:00, 12,345 records, clock 3 s slow",
                 "127.0.0.3: not read yet: no reply to ping",
                 "127.0.0.4: read 2026-12-21 10:00:00, 7 records, clock 10 min 0 s fast (SET THE TERMINAL'S CLOCK)"}));

    // The gate fails next time: its last read, count, clock and name stay, with the failure.
    health.update(cycle(kFirst.addSecs(61), {failed_terminal("127.0.0.2", "port 4370 closed")}));
    QCOMPARE(lines_of(health),
             (QStringList{"Main Gate (127.0.0.2): not read since 2026-12-21 10:00:00, 12,345 records, clock 3 s slow: "
                          "port 4370 closed"}));
  }

  // A name kept from an earlier run is given before the first cycle reaches the terminal.
  void nameGivenBeforeAnyCycle_showsOnceTheTerminalIsSeen() {
    TerminalHealth health;
    health.set_name("127.0.0.3", "Back Door");
    QCOMPARE(lines_of(health), QStringList());
    health.update(cycle(kFirst, {failed_terminal("127.0.0.3", "no reply to ping")}));
    QCOMPARE(lines_of(health), QStringList({"Back Door (127.0.0.3): not read yet: no reply to ping"}));
  }

  void clockOffsetText_data() {
    QTest::addColumn<qlonglong>("seconds");
    QTest::addColumn<QString>("text");
    QTest::newRow("right") << 0LL << "right";
    QTest::newRow("slow") << -45LL << "45 s slow";
    QTest::newRow("two minutes fast") << 120LL << "2 min 0 s fast";
    QTest::newRow("hours") << -7260LL << "2 h 1 min slow";
  }
  void clockOffsetText() {
    QFETCH(qlonglong, seconds);
    QFETCH(QString, text);
    QCOMPARE(QString::fromStdString(clock_offset_text(seconds)), text);
  }

  // Exactly two minutes is still within what is tolerated; one second more is marked.
  void clockWarning_startsPastTwoMinutes() {
    TerminalHealth health;
    health.update(cycle(kFirst, {read_terminal("a", 1, 120), read_terminal("b", 1, -121)}));
    const QStringList lines = lines_of(health);
    QVERIFY(!lines[0].contains("SET THE TERMINAL'S CLOCK"));
    QVERIFY(lines[1].contains("SET THE TERMINAL'S CLOCK"));
  }
};

QTEST_GUILESS_MAIN(TerminalHealthTest)
#include "tst_terminal_health.moc"
