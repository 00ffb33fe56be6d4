// The push countdown of a dashboard, with ticks released by the test instead of the clock.
#include <QtTest>

#include <QSemaphore>

#include <atomic>
#include <chrono>
#include <mutex>
#include <vector>

#include "lib/core/ClientTurns.h"
#include "lib/core/PushCycle.h"
#include "lib/core/TimeText.h"
#include "lib/helpers/Helpers.h"
#include "lib/imports/screens.h"
#include "screens/DashboardScreen/DashboardScreen.h"
#include "support/TestStore.h"

namespace {

QSemaphore g_ticks;

// Every interval a timer waited out through the test seam.
std::mutex g_intervals_mutex;
std::vector<std::chrono::milliseconds> g_intervals;

std::vector<std::chrono::milliseconds> intervals_waited() {
  std::lock_guard lock(g_intervals_mutex);
  return g_intervals;
}

const QString kCollecting = QStringLiteral("Collecting data from the devices, please wait... I may take some while");

}  // namespace

class CountdownTest : public QObject {
  Q_OBJECT

 private:
  TestStore store_;
  std::unique_ptr<DashboardScreen> dashboard_;
  // The turns main would hand the windows; the test holds the push cycle's to keep a push waiting.
  const std::shared_ptr<ClientTurns> turns_ = std::make_shared<ClientTurns>();

  // Lets one tick happen and waits until the dashboard's count shows it.
  void tick(int expected_count) {
    g_ticks.release();
    QTRY_COMPARE_WITH_TIMEOUT(dashboard_->countdown.load(), expected_count, 5000);
  }

  void open_dashboard() {
    update_user_data([](jsontext::Json& record) {
      record["user"] = jsontext::Json::object({{"name", "Operator"}});
      record["config"]["ips"] = "";  // an empty piece: no terminal answers, nothing is sent
    });
    dashboard_ = std::make_unique<DashboardScreen>(Params().with("screen", get_screen()).with("turns", turns_));
  }

 private slots:
  void initTestCase() {
    QVERIFY(store_.valid());
    ensure_user_data();
    TickTimer::set_wait_for_tests([](std::chrono::milliseconds interval, const std::function<bool()>& stopped) {
      {
        std::lock_guard lock(g_intervals_mutex);
        g_intervals.push_back(interval);
      }
      // One tick per permit the test releases; a stopped timer takes none.
      while (!g_ticks.tryAcquire(1, 10)) {
        if (stopped()) return;
      }
    });
  }

  void cleanup() {
    if (dashboard_) dashboard_->close();  // a stopped timer takes no permit
    dashboard_.reset();
    g_ticks.acquire(g_ticks.available());
  }

  void countsDown_thenPushesOffTheGuiThread_thenStartsAgain() {
    open_dashboard();
    QCOMPARE(dashboard_->nextPush->text(), QStringLiteral("Next Push: 60 Seconds"));
    // The first push: on a thread of its own, with the waiting texts.
    QTRY_COMPARE(dashboard_->pushLoader->text(), QStringLiteral("NO DEVICE CONNECTED"));
    QVERIFY(dashboard_->lastUpdate->text().startsWith("Last Push: "));

    tick(59);
    QTRY_COMPARE(dashboard_->nextPush->text(), QStringLiteral("Next Push: 60 Seconds"));
    tick(58);
    QTRY_COMPARE(dashboard_->nextPush->text(), QStringLiteral("Next Push: 59 Seconds"));
    for (int k = 3; k <= 59; ++k) tick(60 - k);
    tick(0);  // tick 60 shows 1
    QTRY_COMPARE(dashboard_->nextPush->text(), QStringLiteral("Next Push: 1 Seconds"));
    QCOMPARE(dashboard_->pushLoader->text(), QStringLiteral("NO DEVICE CONNECTED"));

    // Tick 61 shows 0 and pushes; holding the cycle lock keeps that push waiting, so its
    // waiting texts and the standing count can be seen.
    std::unique_lock hold(turns_->push_cycle());
    tick(60);
    QTRY_COMPARE(dashboard_->pushLoader->text(), kCollecting);
    QCOMPARE(dashboard_->lastUpdate->text(), QStringLiteral("Caculating..."));
    QCOMPARE(dashboard_->nextPush->text(), QStringLiteral("Next Push: 0 Seconds"));
    g_ticks.release(3);  // no tick is armed while the push runs: the count stands still
    QTest::qWait(100);
    QCOMPARE(dashboard_->countdown.load(), 60);
    g_ticks.acquire(g_ticks.available());
    hold.unlock();

    QTRY_COMPARE(dashboard_->pushLoader->text(), QStringLiteral("NO DEVICE CONNECTED"));
    QTRY_VERIFY(dashboard_->lastUpdate->text().startsWith("Last Push: "));
    tick(59);
    QTRY_COMPARE(dashboard_->nextPush->text(), QStringLiteral("Next Push: 60 Seconds"));
  }

  // The count goes down once a second: every wait of the dashboard's timer is one second long.
  void countsDown_onceASecond() {
    {
      std::lock_guard lock(g_intervals_mutex);
      g_intervals.clear();
    }
    open_dashboard();
    tick(59);
    tick(58);
    const auto waited = intervals_waited();
    QVERIFY(waited.size() >= 2);
    for (const auto interval : waited) QCOMPARE(interval.count(), std::chrono::milliseconds(1000).count());
  }

  // Each cycle's result is kept by the dashboard and announced on the GUI thread.
  void pushResult_isKeptAndAnnounced() {
    std::vector<PushCycleResult> announced;
    std::vector<bool> announced_on_gui;
    open_dashboard();
    connect(dashboard_.get(), &DashboardScreen::pushFinished, this, [&](const PushCycleResult& result) {
      announced.push_back(result);
      announced_on_gui.push_back(QThread::currentThread() == qApp->thread());
    });
    QTRY_COMPARE(announced.size(), std::size_t(1));
    QVERIFY(dashboard_->last_push().has_value());
    QCOMPARE(int(dashboard_->last_push()->outcome), int(PushOutcome::NoDevice));
    QCOMPARE(dashboard_->last_push()->status, std::string("NO DEVICE CONNECTED"));
    QCOMPARE(dashboard_->last_push()->terminals_listed, 0);
    QVERIFY(!dashboard_->last_push()->accepted_at.has_value());
    QCOMPARE(dashboard_->lastUpdate->text(), last_push_text(dashboard_->last_push()->finished));

    // The next one comes from the countdown's thread, and is announced on the GUI thread too.
    dashboard_->countdown = 0;
    tick(60);
    QTRY_COMPARE(announced.size(), std::size_t(2));
    QCOMPARE(announced_on_gui, (std::vector<bool>{true, true}));
  }

  void closedDashboard_neverPushesAgain() {
    open_dashboard();
    QTRY_COMPARE(dashboard_->pushLoader->text(), QStringLiteral("NO DEVICE CONNECTED"));
    tick(59);
    tick(58);
    dashboard_->close();
    dashboard_->countdown = 0;  // the next tick, if any came, would push
    g_ticks.release(5);
    QTest::qWait(200);
    QCOMPARE(dashboard_->countdown.load(), 0);
    QCOMPARE(dashboard_->pushLoader->text(), QStringLiteral("NO DEVICE CONNECTED"));
  }

  void unreadableRecordAtAPush_isShownAndTheCountGoesOn() {
    open_dashboard();
    QTRY_COMPARE(dashboard_->pushLoader->text(), QStringLiteral("NO DEVICE CONNECTED"));
    TestStore::write_text(QStringLiteral("{broken"));
    dashboard_->countdown = 0;
    tick(60);
    QTRY_VERIFY(dashboard_->pushLoader->text().contains("not valid JSON"));
    tick(59);
    TestStore::remove();
    ensure_user_data();
  }
};

QTEST_MAIN(CountdownTest)
#include "tst_dashboard_countdown.moc"
