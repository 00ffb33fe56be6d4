// The push countdown of a dashboard, with ticks released by the test instead of the clock.
#include <QtTest>

#include <QSemaphore>

#include <atomic>

#include "screens/DashboardScreen/DashboardScreen.h"
#include "lib/helpers/Helpers.h"
#include "lib/core/PushCycle.h"
#include "support/TestStore.h"
#include "lib/imports/screens.h"

namespace {

QSemaphore g_ticks;

const QString kCollecting = QStringLiteral("Collecting data from the devices, please wait... I may take some while");

}  // namespace

class CountdownTest : public QObject {
  Q_OBJECT

 private:
  TestStore store_;
  std::unique_ptr<DashboardScreen> dashboard_;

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
    dashboard_ = std::make_unique<DashboardScreen>(Params().with("screen", get_screen()));
  }

 private slots:
  void initTestCase() {
    QVERIFY(store_.valid());
    ensure_user_data();
    TickTimer::set_wait_for_tests([](std::chrono::milliseconds, const std::function<bool()>& stopped) {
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
    // The first push: on the GUI thread, without the waiting texts.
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
    std::unique_lock hold(push_cycle_mutex());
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
