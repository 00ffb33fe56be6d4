// EndDeadline: its action runs once the bound has passed, never when the object goes first, and
// a second arming does not move the first bound.
#include <QtTest>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "lib/core/EndDeadline.h"

using namespace std::chrono_literals;

namespace {

using Clock = std::chrono::steady_clock;

// Waits until `flag` is set, at most `limit`.
bool becomes_true(const std::atomic<bool>& flag, std::chrono::milliseconds limit) {
  const auto until = Clock::now() + limit;
  while (!flag && Clock::now() < until) std::this_thread::sleep_for(5ms);
  // Read once more after the loop, so a flag set during the last 5 ms sleep still counts although
  // the limit has passed.
  return flag;
}

}  // namespace

class EndDeadlineTest : public QObject {
  Q_OBJECT

 private slots:
  void expiry_runsTheActionOnceTheBoundPassed_data() {
    QTest::addColumn<int>("first_ms");
    QTest::addColumn<int>("second_ms");  // 0: armed once
    QTest::newRow("armed once") << 80 << 0;
    QTest::newRow("armed again with a longer bound") << 80 << 60000;
  }
  void expiry_runsTheActionOnceTheBoundPassed() {
    QFETCH(int, first_ms);
    QFETCH(int, second_ms);
    // Declared before the deadline and so destroyed after it: the action writes to both by
    // reference, also if a failed check leaves the test early.
    std::atomic<bool> ran = false;
    std::atomic<int> runs = 0;
    EndDeadline deadline([&] {
      // Counted before ran is set, so once the test sees ran true, this run is already in runs.
      ++runs;
      ran = true;
    });
    QVERIFY(!deadline.armed());
    const auto armed_at = Clock::now();
    deadline.arm(std::chrono::milliseconds(first_ms));
    // With 80 and 60000 the action stays due after 80 ms; had this call moved the bound to a
    // minute, the 10 s wait below would run out.
    if (second_ms > 0) deadline.arm(std::chrono::milliseconds(second_ms));
    QVERIFY(deadline.armed());
    QVERIFY2(becomes_true(ran, 10s), "the action did not run after its bound");
    QVERIFY(Clock::now() - armed_at >= std::chrono::milliseconds(first_ms));
    // Gives an unwanted second run time to show up in the count.
    std::this_thread::sleep_for(50ms);
    QCOMPARE(runs.load(), 1);
  }

  void destroyedFirst_runsNothingAndWaitsForNothing_data() {
    QTest::addColumn<bool>("armed");
    QTest::newRow("never armed") << false;
    QTest::newRow("armed, its bound far off") << true;
  }
  void destroyedFirst_runsNothingAndWaitsForNothing() {
    QFETCH(bool, armed);
    std::atomic<bool> ran = false;
    const auto started = Clock::now();
    {
      EndDeadline deadline([&] { ran = true; });
      if (armed) deadline.arm(60s);
    }
    // The armed row has a bound of 60 s, so ending within 5 s shows that the destructor did not
    // sit it out.
    QVERIFY2(Clock::now() - started < 5s, "destroying the deadline waited for its bound");
    std::this_thread::sleep_for(50ms);
    QVERIFY(!ran);
  }
};

QTEST_GUILESS_MAIN(EndDeadlineTest)
#include "tst_end_deadline.moc"
