// The records terminal reads may hold at once: a share fits beside the others or goes alone,
// waits until one is given back, and a share held past a cycle stops counting.
#include <QtTest>

#include <chrono>
#include <future>
#include <limits>
#include <optional>
#include <vector>

#include "lib/core/LogReadBudget.h"

using namespace std::chrono_literals;

// Checks how LogReadBudget hands out shares of a limited number of records, through try_take,
// which answers at once, and take, which blocks. A share counts against the budget while its
// object lives, so the tests steer the budget by keeping, moving or resetting shares and read the
// effect from counted or from a further request. The waiting tests run take on a second thread and
// bound every wait on it.
class LogReadBudgetTest : public QObject {
  Q_OBJECT

 private slots:
  void share_fitsBesideOrGoesAlone_data() {
    QTest::addColumn<std::vector<std::size_t>>("held");
    QTest::addColumn<std::size_t>("asked");
    QTest::addColumn<bool>("granted");
    // The largest size_t also guards the arithmetic: beside a held 1, a plain sum would wrap to 0
    // and seem to fit in 10.
    const std::size_t unknown = std::numeric_limits<std::size_t>::max();
    QTest::newRow("nothing held") << std::vector<std::size_t>{} << std::size_t(10) << true;
    QTest::newRow("fills the rest") << std::vector<std::size_t>{6} << std::size_t(4) << true;
    QTest::newRow("one past the rest") << std::vector<std::size_t>{6} << std::size_t(5) << false;
    QTest::newRow("larger than the budget, alone") << std::vector<std::size_t>{} << std::size_t(50) << true;
    QTest::newRow("after one larger than the budget") << std::vector<std::size_t>{50} << std::size_t(1) << false;
    QTest::newRow("unknown size, alone") << std::vector<std::size_t>{} << unknown << true;
    QTest::newRow("unknown size, beside another") << std::vector<std::size_t>{1} << unknown << false;
    QTest::newRow("small ones beside") << std::vector<std::size_t>{3, 3, 3} << std::size_t(1) << true;
  }
  void share_fitsBesideOrGoesAlone() {
    QFETCH(std::vector<std::size_t>, held);
    QFETCH(std::size_t, asked);
    QFETCH(bool, granted);
    LogReadBudget budget(10, 1h);
    // Keeps the held shares alive until the last request; a share dropped inside the loop would
    // free its room again.
    std::vector<LogReadBudget::Share> shares;
    for (std::size_t records : held) {
      std::optional<LogReadBudget::Share> share = budget.try_take(records);
      QVERIFY(share);
      shares.push_back(std::move(*share));
    }
    QCOMPARE(budget.try_take(asked).has_value(), granted);
  }

  void givenBackShare_makesRoom_andWakesAWaiter() {
    LogReadBudget budget(10, 1h);
    // A future from std::async blocks in its destructor until the task ends, and this task ends
    // only once the large share is given back.
    std::future<std::size_t> waiter;  // declared first: on a failure the share below goes first
    std::optional<LogReadBudget::Share> large = budget.try_take(8);
    QVERIFY(large);
    std::promise<void> started;
    waiter = std::async(std::launch::async, [&] {
      started.set_value();
      const LogReadBudget::Share share = budget.take(8);
      return budget.counted();
    });
    started.get_future().wait();
    // 8 held and 8 asked make 16, over the budget of 10, so take must still be blocked. The
    // promise ensures the 100 ms start with the thread already running.
    QCOMPARE(waiter.wait_for(100ms), std::future_status::timeout);
    QCOMPARE(budget.counted(), std::size_t(8));
    large.reset();
    QCOMPARE(waiter.wait_for(10s), std::future_status::ready);
    // counted is evaluated while the waiter's share is alive, so it sees 8; that share is given
    // back as the lambda returns, leaving 0.
    QCOMPARE(waiter.get(), std::size_t(8));
    QCOMPARE(budget.counted(), std::size_t(0));
  }

  void movedShare_isGivenBackOnce() {
    LogReadBudget budget(10, 1h);
    std::optional<LogReadBudget::Share> first = budget.try_take(4);
    QVERIFY(first);
    LogReadBudget::Share moved = std::move(*first);
    // The optional still holds a moved-from share; destroying it must not give back the 4 records
    // that moved now answers for.
    first.reset();
    QCOMPARE(budget.counted(), std::size_t(4));
    std::optional<LogReadBudget::Share> second = budget.try_take(6);
    QVERIFY(second);
    // Assigning over a live share first has to return its own 4 records: 4 + 6 fill the budget,
    // and 6 remain.
    moved = std::move(*second);
    QCOMPARE(budget.counted(), std::size_t(6));
  }

  // A read that drips its log keeps its share, but not beyond a cycle.
  void shareHeldPastACycle_stopsCounting() {
    LogReadBudget budget(10, 200ms);
    std::future<void> waiter;  // declared first: on a failure the share below goes first
    std::optional<LogReadBudget::Share> dripping = budget.try_take(10);
    QVERIFY(dripping);
    QVERIFY(!budget.try_take(10));
    const auto asked = std::chrono::steady_clock::now();
    waiter = std::async(std::launch::async, [&] { budget.take(10); });
    QCOMPARE(waiter.wait_for(10s), std::future_status::ready);
    // The share was taken just before asked, so slightly less than 200 ms may remain; 150 ms
    // leaves room for that and still shows that take waited.
    QVERIFY(std::chrono::steady_clock::now() - asked >= 150ms);
  }
};

QTEST_GUILESS_MAIN(LogReadBudgetTest)
#include "test_log_read_budget.moc"
