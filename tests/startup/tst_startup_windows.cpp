// In-process start-up: the first window's choice, the registry's two entries, the end of the
// event loop when the login window closes, and the switch from one window to the other.
#include <QtTest>

#include <memory>

#include "lib/core/StartupChoice.h"
#include "lib/imports/screens.h"
#include "screens/DashboardScreen/DashboardScreen.h"
#include "screens/LoginScreen/LoginScreen.h"
#include "support/TestStore.h"

namespace {
// Ends a loop that would otherwise wait for ever, with a status no test expects.
constexpr int kStuck = 99;
// Call this before exec(): the timer fires only while a loop runs. If the loop is still running
// after five seconds, exec() returns 99 and the comparison with 0 fails, so a hang shows up as an
// ordinary test failure.
void guard_loop() {
  QTimer::singleShot(5000, qApp, [] { QCoreApplication::exit(kStuck); });
}
}  // namespace

class StartupWindowsTest : public QObject {
  Q_OBJECT

 private:
  // One store serves all the tests of this class. Qt Test runs no test function once initTestCase
  // has failed, so none of them starts on a store that is not valid.
  TestStore store_;

 private slots:
  void initTestCase() { QVERIFY(store_.valid()); }

  // Only a `user` that is an object with at least one member leads to the dashboard. Missing,
  // empty or of another kind, it leads to the login window, and so does a record that is not an
  // object.
  void first_window_name_data() {
    QTest::addColumn<QString>("record");
    QTest::addColumn<QString>("window");
    QTest::newRow("user empty") << R"({"user": {}, "ins": {}, "config": {}})"
                                << "LoginScreen";
    QTest::newRow("user signed in") << R"({"user": {"name": "A"}, "ins": {}})"
                                    << "DashboardScreen";
    QTest::newRow("user with any member") << R"({"user": {"id": 0}})"
                                          << "DashboardScreen";
    QTest::newRow("user missing") << R"({"ins": {}, "config": {}})"
                                  << "LoginScreen";
    QTest::newRow("user a text") << R"({"user": "A"})"
                                 << "LoginScreen";
    QTest::newRow("user a list") << R"({"user": ["A"]})"
                                 << "LoginScreen";
    QTest::newRow("user null") << R"({"user": null})"
                               << "LoginScreen";
    QTest::newRow("record a list") << R"([{"user": {"name": "A"}}])"
                                   << "LoginScreen";
    QTest::newRow("record a text") << R"("user")"
                                   << "LoginScreen";
  }

  void first_window_name() {
    QFETCH(QString, record);
    QFETCH(QString, window);
    // The leading :: is needed: inside this class the plain name finds the test slot, which takes
    // no arguments.
    QCOMPARE(::first_window_name(jsontext::parse(record.toStdString())), window);
  }

  void registry_has_the_two_windows() {
    const auto registry = get_screen();
    QCOMPARE(registry->size(), std::size_t(2));
    const Params params = Params().with("screen", registry);

    std::unique_ptr<QMainWindow> login(registry->construct("LoginScreen", params));
    // The cast gives null for any other class, so this check is also what makes the static_cast
    // below valid.
    QVERIFY(qobject_cast<LoginScreen*>(login.get()));
    QVERIFY(!login->isVisible());  // shown by whoever constructed it
    QCOMPARE(static_cast<LoginScreen*>(login.get())->params.screen(), registry);

    std::unique_ptr<QMainWindow> dashboard(registry->construct("DashboardScreen", params));
    QVERIFY(qobject_cast<DashboardScreen*>(dashboard.get()));
    QVERIFY(dashboard->isVisible());  // its own construction shows it, maximized
    QVERIFY(dashboard->windowState() & Qt::WindowMaximized);
    QCOMPARE(static_cast<DashboardScreen*>(dashboard.get())->params.screen(), registry);

    QVERIFY_THROWS_EXCEPTION(std::out_of_range, registry->construct("SettingsScreen", params));
  }

  void closing_the_login_window_ends_the_loop_with_0() {
    const auto registry = get_screen();
    std::unique_ptr<QMainWindow> login(registry->construct("LoginScreen", Params().with("screen", registry)));
    login->show();
    // The timer has no delay but fires only once exec() is running, so the close happens inside
    // the loop.
    QTimer::singleShot(0, login.get(), [&] { login->close(); });
    guard_loop();
    QCOMPARE(QCoreApplication::exec(), 0);
    QVERIFY(!login->isVisible());
  }

  // Hide the acting window, construct the other through the registry and show it: the loop
  // must go on running, and only closing the new window ends it.
  void window_switch_keeps_the_application_running_data() {
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::newRow("sign-in") << "LoginScreen"
                             << "DashboardScreen";
    QTest::newRow("logout") << "DashboardScreen"
                            << "LoginScreen";
  }

  void window_switch_keeps_the_application_running() {
    QFETCH(QString, from);
    QFETCH(QString, to);
    const auto registry = get_screen();
    const Params params = Params().with("screen", registry);
    std::unique_ptr<QMainWindow> first(registry->construct(from, params));
    first->show();
    std::unique_ptr<QMainWindow> second;
    bool second_seen_running = false;

    // The handler captures locals by reference, which holds because exec() returns before this
    // function does. Closing `first` before `second` is shown leaves a moment with no visible
    // window, the point at which Qt could end the loop.
    QTimer::singleShot(0, first.get(), [&] {
      first->close();
      second.reset(registry->construct(to, params.with("ui", QPointer<QObject>(first.get()))));
      second->show();
      // The delay gives the loop time to act on the first close. Had that ended the loop, this
      // handler would not run and second_seen_running would stay false.
      QTimer::singleShot(100, second.get(), [&] {
        second_seen_running = second->isVisible() && !first->isVisible();
        second->close();
      });
    });
    guard_loop();
    // An early end of the loop can return 0 as well, so the status alone proves little; the two
    // checks after it tell the cases apart.
    QCOMPARE(QCoreApplication::exec(), 0);
    QVERIFY(second);
    QVERIFY(second_seen_running);
  }
};

QTEST_MAIN(StartupWindowsTest)
#include "tst_startup_windows.moc"
