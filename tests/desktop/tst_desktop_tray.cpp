// The tray icon and background mode in this process, on a desktop with a system tray (run by
// with-desktop.sh): the icon's look and tooltip follow the dashboard's last cycle, closing from
// the desktop hides the dashboard while its countdown goes on, and the menu opens, pushes and
// quits. Ticks are released by the test instead of the clock.
#include <QtTest>

#include <QSemaphore>
#include <QSystemTrayIcon>

#include "DesktopTools.h"
#include "desktop/DesktopSession.h"
#include "desktop/TrayArt.h"
#include "lib/helpers/Helpers.h"
#include "screens/LoginScreen/LoginScreen.h"
#include "support/NextDialogAnswers.h"
#include "support/TestStore.h"

Q_DECLARE_METATYPE(CycleResult)
Q_DECLARE_METATYPE(CycleHealth)

namespace {

// One permit stands for one countdown tick. The cases release permits and the wait set in
// initTestCase takes them, so a count moves only when a case asks for it.
QSemaphore g_ticks;

const QString kDashboardTitle = QStringLiteral("Zorvik 5.0.3 | Dashboard");

// Both sides of a comparison are drawn at the same 32 by 32 size, because QIcon itself has no
// equality operator and images can be compared pixel by pixel.
QImage look(const QIcon& icon) { return icon.pixmap(32, 32).toImage(); }

// A balloon message of the tray icon is shown.
bool tray_message_shown() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    // The class is recognised by its name as text, since QBalloonTip is internal to Qt and has no
    // public header to cast with.
    if (widget->isVisible() && QByteArray(widget->metaObject()->className()) == "QBalloonTip") return true;
  }
  return false;
}

void close_tray_messages() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (QByteArray(widget->metaObject()->className()) == "QBalloonTip") widget->close();
  }
}

}  // namespace

// One DesktopSession serves the whole run, while init opens a new dashboard for each case and
// cleanup removes it. Qt Test runs the slots in the order of their declaration, so a new case
// belongs above the one that quits.
class DesktopTrayTest : public QObject {
  Q_OBJECT

  TestStore store_;
  // Declared before window_, so it is destroyed after it: a dashboard still open at the end goes
  // before the session whose registry built it.
  std::unique_ptr<DesktopSession> desktop_;
  std::unique_ptr<QMainWindow> window_;  // the dashboard opened by each case

  DashboardScreen* dashboard() { return qobject_cast<DashboardScreen*>(window_.get()); }
  StatusTray& tray() { return desktop_->background().tray(); }
  // The text must match exactly, as listed in menu_opensPushesQuits. An unknown text gives null,
  // which the cases do not check before triggering.
  QAction* menu_entry(const QString& text) {
    for (QAction* action : tray().menu().actions())
      if (action->text() == text) return action;
    return nullptr;
  }

  // Lets one tick happen and waits until the dashboard's count shows it.
  void tick(int expected_count) {
    // The expected count is absolute, not a step: after tick(59) the next plain tick is tick(58).
    // The wait keeps the event loop running, so posted window updates arrive meanwhile.
    g_ticks.release();
    QTRY_COMPARE_WITH_TIMEOUT(dashboard()->countdown.load(), expected_count, 5000);
  }

 private slots:
  void initTestCase() {
    QVERIFY(store_.valid());
    QTRY_VERIFY_WITH_TIMEOUT(QSystemTrayIcon::isSystemTrayAvailable(), 10000);
    // Set before the first dashboard exists, so no countdown runs on the real clock. The requested
    // duration is ignored. Each try waits at most 10 ms, so a stopped timer is noticed soon even
    // when no permit ever comes.
    TickTimer::set_wait_for_tests([](std::chrono::milliseconds, const std::function<bool()>& stopped) {
      while (!g_ticks.tryAcquire(1, 10)) {
        if (stopped()) return;
      }
    });
    desktop_ = std::make_unique<DesktopSession>();
  }

  // Each case starts with a signed-in dashboard, opened through the session's registry as the
  // program opens it, with no terminal to read.
  void init() {
    ensure_user_data();
    update_user_data([](jsontext::Json& record) {
      record["user"] = jsontext::Json::object({{"name", "Operator"}});
      // With no address listed the first cycle has nothing to read and ends by itself, which the
      // check on pushLoader below relies on.
      record["config"]["ips"] = "";
    });
    const Params params = Params().with("screen", desktop_->registry());
    window_.reset(desktop_->registry()->construct("DashboardScreen", params));
    // A spy counts only what is sent after it is attached, so it comes before the event loop runs
    // again.
    QSignalSpy first_cycle(dashboard(), &DashboardScreen::lastCycleOutcome);
    QTRY_COMPARE(first_cycle.size(), 1);
    QCOMPARE(dashboard()->pushLoader->text(), QStringLiteral("NO DEVICE CONNECTED"));
    QTRY_COMPARE_WITH_TIMEOUT(desktop::windows_titled(kDashboardTitle), 1, 10000);
  }

  void cleanup() {
    if (window_) window_->close();
    window_.reset();
    close_tray_messages();
    // The desktop drops a window a little later than Qt does. Without this wait the next init
    // could count the old dashboard, which has the same title.
    QTRY_COMPARE(desktop::windows_titled(kDashboardTitle), 0);
    // Permits left over, such as the three released after logout, would otherwise tick the next
    // case's dashboard.
    g_ticks.acquire(g_ticks.available());
  }

  void menu_opensPushesQuits() {
    QStringList texts;
    for (QAction* action : tray().menu().actions()) texts << action->text();
    QCOMPARE(texts, QStringList({"Open Zorvik", "Push now", "Quit"}));
    QVERIFY(tray().icon().isVisible());
    QTRY_COMPARE(desktop::tray_icons(QCoreApplication::applicationName()).size(), 1);
  }

  void threeLooks_differ() {
    // Other cases tell the states apart by comparing pictures, which would prove nothing if two of
    // the three were alike.
    QVERIFY(look(tray_icon(CycleHealth::Healthy)) != look(tray_icon(CycleHealth::Incomplete)));
    QVERIFY(look(tray_icon(CycleHealth::Healthy)) != look(tray_icon(CycleHealth::Failing)));
    QVERIFY(look(tray_icon(CycleHealth::Incomplete)) != look(tray_icon(CycleHealth::Failing)));
  }

  // The dashboard's own first cycle found no terminal: failing.
  void firstCycleWithoutTerminals_looksFailing() {
    QTRY_COMPARE(tray().health(), CycleHealth::Failing);
    QCOMPARE(look(tray().icon().icon()), look(tray_icon(CycleHealth::Failing)));
    const QString tip = tray().icon().toolTip();
    // Tooltip lines count from 0: section 2 to 2 is the third line alone, while section 3 without
    // an end takes everything from the fourth line on.
    QCOMPARE(tip.section('\n', 2, 2), QStringLiteral("Terminals read: 0 of 0"));
    QCOMPARE(tip.section('\n', 3), QStringLiteral("No terminal is listed: add the addresses on the IPS tab"));
  }

  // The last upload the service accepted in an earlier run is in the tooltip from the start.
  void keptLastAcceptedUpload_isInTheTooltipBeforeAnyUpload() {
    // The dashboard from init was built before the record had this entry, so a second one is
    // needed. It is constructed before reset destroys the first, hence the explicit close.
    window_->close();
    update_user_data([](jsontext::Json& record) {
      record["config"]["last_accepted"] = {{"time", "2024-04-30 17:05:00"}, {"day_records", 12}};
    });
    window_.reset(desktop_->registry()->construct("DashboardScreen", Params().with("screen", desktop_->registry())));
    QSignalSpy first_cycle(dashboard(), &DashboardScreen::lastCycleOutcome);
    QTRY_COMPARE(first_cycle.size(), 1);
    QCOMPARE(tray().icon().toolTip().section('\n', 1, 1), QStringLiteral("Last upload accepted: 2024-04-30 05:05 PM"));
    QCOMPARE(dashboard()->lastAccepted->text(),
             QStringLiteral("Last upload accepted: 2024-04-30 05:05 PM (12 day records)"));
    // The stored record is shared by the cases, so the entry is taken out again for those that
    // follow.
    update_user_data([](jsontext::Json& record) { record["config"].erase("last_accepted"); });
  }

  void lookAndTooltip_followTheLastCycle_data() {
    QTest::addColumn<CycleResult>("result");
    QTest::addColumn<int>("listed");
    QTest::addColumn<int>("read");
    QTest::addColumn<CycleHealth>("health");
    QTest::addColumn<QColor>("colour");
    QTest::newRow("all read, uploaded") << CycleResult::Uploaded << 2 << 2 << CycleHealth::Healthy << QColor("#27ae60");
    QTest::newRow("all read, up to date")
        << CycleResult::UpToDate << 2 << 2 << CycleHealth::Healthy << QColor("#27ae60");
    QTest::newRow("one missing") << CycleResult::Uploaded << 2 << 1 << CycleHealth::Incomplete << QColor("#f1c40f");
    QTest::newRow("not delivered") << CycleResult::NotDelivered << 2 << 2 << CycleHealth::Failing << QColor("#c0392b");
  }
  void lookAndTooltip_followTheLastCycle() {
    QFETCH(CycleResult, result);
    QFETCH(int, listed);
    QFETCH(int, read);
    QFETCH(CycleHealth, health);
    QFETCH(QColor, colour);
    QSignalSpy cycles(dashboard(), &DashboardScreen::lastCycleOutcome);
    // An accepted upload at 09:30 is reported first, so that the tooltip has an earlier time to
    // keep when the second cycle uploads nothing.
    const QDateTime accepted(QDate(2024, 5, 1), QTime(9, 30));
    dashboard()->report_cycle({CycleResult::Uploaded, 2, 2, accepted, {}});
    const QDateTime finished(QDate(2024, 5, 1), QTime(9, 31, 1));
    dashboard()->report_cycle({result, listed, read, finished, "Not read: 127.0.0.3 (no reply to ping)"});
    QTRY_COMPARE(cycles.size(), 2);
    QCOMPARE(tray().icon().toolTip().section('\n', 2, 2),
             QStringLiteral("Terminals read: %1 of %2").arg(read).arg(listed));
    // The tooltip says why in words, whatever the colour.
    QCOMPARE(tray().icon().toolTip().section('\n', 3), QStringLiteral("Not read: 127.0.0.3 (no reply to ping)"));
    QCOMPARE(tray().health(), health);
    const QImage shown = look(tray().icon().icon());
    QCOMPARE(shown, look(tray_icon(health)));
    // The badge's ring, between the outline and the white face.
    const QColor ring = shown.pixelColor(16, 3);
    // Drawing may blend the edge, so each channel may be off by up to 23. The three colours stay
    // distinct: yellow and red, the closest pair, still differ by 139 in green (196 against 57).
    QVERIFY2(qAbs(ring.red() - colour.red()) < 24 && qAbs(ring.green() - colour.green()) < 24 &&
                 qAbs(ring.blue() - colour.blue()) < 24,
             qPrintable(ring.name()));
    // Only an Uploaded result moves the time, from 09:30 to 09:31 with the seconds dropped.
    // UpToDate and NotDelivered keep 09:30.
    const QString last_accepted = result == CycleResult::Uploaded ? "2024-05-01 09:31 AM" : "2024-05-01 09:30 AM";
    QCOMPARE(tray().icon().toolTip().section('\n', 1, 1), "Last upload accepted: " + last_accepted);
  }

  void closeFromTheDesktop_hidesTheDashboard_itsCountdownGoesOn_toldOnce() {
    QVERIFY(desktop::close_window(kDashboardTitle));
    QTRY_VERIFY(!dashboard()->isVisible());
    QCOMPARE(desktop::windows_titled(kDashboardTitle), 0);
    QTRY_VERIFY(tray_message_shown());
    // Hiding the only window must not end the program.
    QVERIFY(!QApplication::quitOnLastWindowClosed());
    tick(59);
    tick(58);

    // The first message has to be gone, or the check after the second close would find it.
    close_tray_messages();
    menu_entry("Open Zorvik")->trigger();
    QTRY_COMPARE(desktop::windows_titled(kDashboardTitle), 1);
    QVERIFY(dashboard()->isVisible());
    QVERIFY(dashboard()->windowState() & Qt::WindowMaximized);
    QVERIFY(desktop::close_window(kDashboardTitle));
    QTRY_VERIFY(!dashboard()->isVisible());
    // That something does not appear cannot be polled for, so a late message gets 300 ms to show
    // up.
    QTest::qWait(300);
    QVERIFY2(!tray_message_shown(), "the message about hiding comes only the first time");
    tick(57);
  }

  void pushNow_pushesAtTheNextTick() {
    QSignalSpy cycles(dashboard(), &DashboardScreen::lastCycleOutcome);
    // A plain tick first: it lowers the count and starts no cycle, so the cycle after the next
    // tick can only come from the menu entry.
    tick(59);
    QCOMPARE(cycles.size(), 0);
    menu_entry("Push now")->trigger();
    // Released directly instead of through tick(), because this tick runs a cycle and sets the
    // count back to 60 instead of lowering it to 58.
    g_ticks.release();
    QTRY_COMPARE(cycles.size(), 1);
    QCOMPARE(dashboard()->countdown.load(), 60);
    tick(59);
  }

  void logout_endsTheCountdown_andTheTrayIcon() {
    // Hiding and reopening first puts background mode to use, so the checks below show that logout
    // undoes it.
    QVERIFY(desktop::close_window(kDashboardTitle));
    QTRY_VERIFY(!dashboard()->isVisible());
    menu_entry("Open Zorvik")->trigger();
    QTRY_VERIFY(dashboard()->isVisible());
    // Made before the click, since done() is checked right after it without waiting.
    NextDialogAnswers confirmed({BoxAnswers::Yes});
    QTest::mouseClick(dashboard()->pushButton_4, Qt::LeftButton);
    QVERIFY(confirmed.done());
    QVERIFY(!dashboard()->isVisible());
    QVERIFY(!tray().icon().isVisible());
    QVERIFY(QApplication::quitOnLastWindowClosed());
    auto* login = qobject_cast<LoginScreen*>(dashboard()->login.get());
    QVERIFY(login && login->isVisible());
    QCOMPARE(desktop_->windows().window(), login);
    // Three ticks are offered after the logout. A countdown still running would take them within
    // the 200 ms and change the count.
    const int count = dashboard()->countdown;
    g_ticks.release(3);
    QTest::qWait(200);
    QCOMPARE(dashboard()->countdown.load(), count);
    // cleanup closes only the dashboard, so the login window is closed here.
    login->close();
  }

  // Last: it ends the event loop as closing the last window would.
  void quit_closesTheDashboard_andEndsTheLoopWith0() {
    QVERIFY(desktop::close_window(kDashboardTitle));
    QTRY_VERIFY(!dashboard()->isVisible());
    // Queued so that it fires inside exec(): before that there is no running loop for Quit to end.
    QTimer::singleShot(0, this, [this] { menu_entry("Quit")->trigger(); });
    // If Quit fails to end the loop, this does so after 10 seconds with 99, so the case fails
    // instead of hanging.
    QTimer::singleShot(10000, this, [] { QCoreApplication::exit(99); });
    QCOMPARE(QCoreApplication::exec(), 0);
    QVERIFY(!dashboard()->isVisible());
    const int count = dashboard()->countdown;
    g_ticks.release(3);
    QTest::qWait(200);
    QCOMPARE(dashboard()->countdown.load(), count);
  }
};

QTEST_MAIN(DesktopTrayTest)
#include "tst_desktop_tray.moc"
