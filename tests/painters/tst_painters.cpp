// The dashboard painters on a snapshot, and the dashboard's construction: what is set at once,
// what the queued painters fill, and which record they paint.
#include <QtTest>

#include <QMainWindow>

#include "lib/core/Clock.h"
#include "lib/helpers/Helpers.h"
#include "screens/DashboardScreen/DashboardScreen.h"
#include "screens/DashboardScreen/DeviceList/Actions/UserInfoSetup.h"
#include "support/TestStore.h"
#include "ui_dashboard_ui.h"

namespace {

// The clock hook receives test_now, a function without arguments, so the time it returns is kept
// here. A test sets it before the painter runs.
QDateTime painted_now;
QDateTime test_now() { return painted_now; }

// Has the dashboard's widgets but none of DashboardScreen's behaviour, so the painters can be
// called one at a time with nothing queued behind them.
struct DashboardForm : QMainWindow, Ui_DashboardScreen {
  DashboardForm() { setupUi(this); }
};

const char kFullRecord[] =
    R"({"user": {"id": 7, "name": "Amina K\u00e4hler"}, "ins": {"service_name": "North School", "id": 3}, )"
    R"("config": {"base_url": "https://attendance.example.com/", "ips": "127.0.0.2=127.0.0.3", )"
    R"("last_date": "2024-05-01 10:00:00", "reset": "no"}})";

void store_text(const QString& text) { TestStore::write_text(text); }

}  // namespace

// The first tests call the painters directly on a bare DashboardForm with a record made in the
// test. The later ones construct the real DashboardScreen, which reads the stored record, and let
// the event loop run its queued painters. The store and the replaced clock are shared by all of
// them.
class PaintersTest : public QObject {
  Q_OBJECT

 private:
  TestStore store_;

 private slots:
  void initTestCase() {
    QVERIFY(store_.valid());
    set_now_source_for_tests(&test_now);
  }
  // Puts the clock back, so that test_now is not used beyond the tests.
  void cleanupTestCase() { set_now_source_for_tests(nullptr); }

  void painters_show_the_snapshot() {
    DashboardForm form;
    // Text is already in the field, so a painter that appended to it instead of replacing it would
    // be caught.
    form.userIps->setPlainText("typed before");
    const jsontext::Json record = jsontext::parse(kFullRecord);
    paitUserData(&form, record);
    paitIps(&form, record);
    paintDomain(&form, record);
    QCOMPARE(form.welcome_text->text(), QString::fromUtf8("Amina Kähler"));
    QCOMPARE(form.ins->text(), QStringLiteral("North School"));
    QCOMPARE(form.userIps->toPlainText(), QStringLiteral("127.0.0.2=127.0.0.3"));
    QCOMPARE(form.userDomain->text(), QStringLiteral("https://attendance.example.com/"));
  }

  // The rows go from missing sections through sections and members of the wrong type to a record
  // that is an array. In each case the painters must neither throw nor show the odd value; the
  // last row holds valid texts that happen to be empty.
  void painters_show_empty_texts_for_missing_or_odd_members_data() {
    QTest::addColumn<QString>("record");
    QTest::newRow("empty object") << "{}";
    QTest::newRow("empty sections") << R"({"user": {}, "ins": {}, "config": {}})";
    QTest::newRow("sections of another type") << R"({"user": [], "ins": "x", "config": 5})";
    QTest::newRow("members not texts")
        << R"({"user": {"name": 5}, "ins": {"service_name": null}, "config": {"ips": [], "base_url": {}}})";
    QTest::newRow("record not an object") << R"([1, 2])";
    QTest::newRow("stored empty address list") << R"({"config": {"ips": "", "base_url": ""}})";
  }

  void painters_show_empty_texts_for_missing_or_odd_members() {
    QFETCH(QString, record);
    DashboardForm form;
    // Without old text in these fields, a painter that skipped a missing member and wrote nothing
    // would pass unnoticed.
    form.userIps->setPlainText("old");
    form.userDomain->setText("old");
    const jsontext::Json parsed = jsontext::parse(record.toStdString());
    paitUserData(&form, parsed);
    paitIps(&form, parsed);
    paintDomain(&form, parsed);
    QCOMPARE(form.welcome_text->text(), QString());
    QCOMPARE(form.ins->text(), QString());
    QCOMPARE(form.userIps->toPlainText(), QString());
    QCOMPARE(form.userDomain->text(), QString());
  }

  // The rows sit at the edges of the 12-hour clock: half past midnight is 12:30 AM and not 00:30,
  // noon is 12:00 PM, and 17:07 becomes 05:07 PM with its leading zero.
  void last_update_shows_the_time_it_runs_data() {
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QString>("expected");
    QTest::newRow("00:30") << QDateTime(QDate(2024, 3, 5), QTime(0, 30)) << "Last Push: 2024-03-05 12:30 AM";
    QTest::newRow("12:05") << QDateTime(QDate(2024, 3, 5), QTime(12, 5)) << "Last Push: 2024-03-05 12:05 PM";
    QTest::newRow("17:07") << QDateTime(QDate(2024, 3, 5), QTime(17, 7)) << "Last Push: 2024-03-05 05:07 PM";
    QTest::newRow("12:00") << QDateTime(QDate(2024, 3, 5), QTime(12, 0)) << "Last Push: 2024-03-05 12:00 PM";
  }

  void last_update_shows_the_time_it_runs() {
    QFETCH(QDateTime, now);
    QFETCH(QString, expected);
    DashboardForm form;
    painted_now = now;
    paintLastUpdate(&form);
    QCOMPARE(form.lastUpdate->text(), expected);
  }

  void construction_sets_the_start_state_and_queues_the_painters() {
    // The record and the time must be in place before the window is made, because construction
    // reads the record and queues the painters.
    store_text(QString::fromUtf8(kFullRecord));
    painted_now = QDateTime(QDate(2024, 3, 5), QTime(0, 30));
    DashboardScreen window{Params()};

    // Before the event loop runs: only what construction does itself.
    QVERIFY(window.isVisible());
    QVERIFY(window.windowState() & Qt::WindowMaximized);
    QCOMPARE(window.slider->currentIndex(), 1);
    QCOMPARE(window.tabWidget->currentIndex(), 1);
    QCOMPARE(window.nextPush->text(), QStringLiteral("Next Push: 60 Seconds"));
    QCOMPARE(window.timeout, 60);
    QCOMPARE(window.countdown.load(), 60);
    QCOMPARE(window.user_data, jsontext::parse(kFullRecord));
    // The form's own text is still there, which shows that the painter has been queued but has not
    // run.
    QCOMPARE(window.welcome_text->text(), QStringLiteral("wc"));
    QCOMPARE(window.lastUpdate->text(), QString());

    // A change stored now is not what the painters show: they paint the construction's snapshot.
    store_text(R"({"user": {"name": "Someone Else"}, "ins": {}, "config": {}})");
    // Runs what construction has queued. From here on the painted texts must come from the first
    // record, although the store already holds the second.
    QCoreApplication::processEvents();
    QCOMPARE(window.welcome_text->text(), QString::fromUtf8("Amina Kähler"));
    QCOMPARE(window.ins->text(), QStringLiteral("North School"));
    QCOMPARE(window.userIps->toPlainText(), QStringLiteral("127.0.0.2=127.0.0.3"));
    QCOMPARE(window.userDomain->text(), QStringLiteral("https://attendance.example.com/"));
    QCOMPARE(window.lastUpdate->text(), QStringLiteral("Last Push: 2024-03-05 12:30 AM"));
    QCOMPARE(window.pushLoader->text(), QString());
    // Painting does not start the countdown: the text is the same as right after construction.
    QCOMPARE(window.nextPush->text(), QStringLiteral("Next Push: 60 Seconds"));
    QCOMPARE(window.slider->currentIndex(), 1);
  }

  void unreadable_record_gives_empty_painted_texts_data() {
    QTest::addColumn<QString>("stored");  // null: no record at all
    QTest::newRow("not JSON") << "{user:";
    QTest::newRow("empty text") << "";
    // A null string means that there is no record, while the "" of the row above is a record with
    // no text. isNull() tells them apart below; isEmpty() would not.
    QTest::newRow("absent") << QString();
  }

  void unreadable_record_gives_empty_painted_texts() {
    QFETCH(QString, stored);
    if (stored.isNull()) {
      TestStore::remove();
    } else {
      store_text(stored);
    }
    DashboardScreen window{Params()};
    // A record that cannot be read becomes an empty object, not null, so the painters meet the
    // same case as the row "empty object" above.
    QVERIFY(window.user_data.is_object());
    QVERIFY(window.user_data.empty());
    QCoreApplication::processEvents();
    QCOMPARE(window.welcome_text->text(), QString());
    QCOMPARE(window.ins->text(), QString());
    QCOMPARE(window.userIps->toPlainText(), QString());
    QCOMPARE(window.userDomain->text(), QString());
    // The time does not come from the record, so it is painted even here. Just the beginning is
    // compared, since this test sets no time of its own.
    QVERIFY(window.lastUpdate->text().startsWith("Last Push: "));
    QCOMPARE(window.nextPush->text(), QStringLiteral("Next Push: 60 Seconds"));
  }
};

QTEST_MAIN(PaintersTest)
#include "tst_painters.moc"
