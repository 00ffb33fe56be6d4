// The settings pages and logout of the dashboard, each box answered by the test.
#include <QtTest>

#include <QSemaphore>

#include "screens/DashboardScreen/DashboardScreen.h"
#include "DialogAnswerer.h"
#include "lib/helpers/Helpers.h"
#include "platform/autostart/Autostart.h"
#include "screens/LoginScreen/LoginScreen.h"
#include "TestStore.h"
#include "lib/imports/screens.h"

using jsontext::Json;
using Answers = std::deque<DialogAnswerer::Answer>;
Q_DECLARE_METATYPE(Answers)

namespace {

QSemaphore g_ticks;

const char kStored[] =
    R"({"user": {"name": "Operator", "id": 9}, "ins": {"service_name": "S"}, "config": {"base_url": )"
    R"("https://attendance.example.com/", "ips": "", "last_date": "2024-05-01 10:00:00", "reset": "no"}})";

QString stored_text() { return TestStore::text(); }
void store_text(const QString& text) { TestStore::write_text(text); }

}  // namespace

class SettingsTest : public QObject {
  Q_OBJECT

 private:
  TestStore store_;
  std::unique_ptr<DashboardScreen> dashboard_;

 private slots:
  void initTestCase() {
    QVERIFY(store_.valid());
    TickTimer::set_wait_for_tests([](std::chrono::milliseconds, const std::function<bool()>& stopped) {
      // One tick per permit the test releases; a stopped timer takes none.
      while (!g_ticks.tryAcquire(1, 10)) {
        if (stopped()) return;
      }
    });
  }

  void init() {
    store_text(kStored);
    dashboard_ = std::make_unique<DashboardScreen>(Params().with("screen", get_screen()));
    QTRY_COMPARE(dashboard_->pushLoader->text(), QStringLiteral("NO DEVICE CONNECTED"));
    store_text(kStored);  // the first push moved the watermark; start each case from the same text
  }

  void cleanup() {
    dashboard_->close();  // a stopped timer takes no permit
    dashboard_.reset();
    g_ticks.acquire(g_ticks.available());
  }

  void saveField_data() {
    QTest::addColumn<QString>("field");  // "ips" or "base_url"
    QTest::addColumn<QString>("typed");
    QTest::addColumn<Answers>("answers");
    QTest::addColumn<bool>("stored");
    QTest::addColumn<QStringList>("boxes");  // titles of the boxes shown, in order

    const QStringList confirm{"Confirmation"};
    for (const char* field : {"ips", "base_url"}) {
      const QString notice = QString(field) == "ips" ? "Ip Updated" : "Updated";
      const QString value = QString(field) == "ips" ? "192.168.0.1=192.168.1.1" : "https://other.example.com/x";
      QTest::addRow("%s: yes", field) << field << value << Answers{DialogAnswerer::Yes, DialogAnswerer::Ok} << true
                                      << (confirm + QStringList{notice});
      QTest::addRow("%s: no", field) << field << value << Answers{DialogAnswerer::No} << false << confirm;
      QTest::addRow("%s: box closed", field) << field << value << Answers{DialogAnswerer::Close} << false << confirm;
      QTest::addRow("%s: empty text", field) << field << "" << Answers{DialogAnswerer::Yes} << false << confirm;
      QTest::addRow("%s: spaces only", field) << field << "   " << Answers{DialogAnswerer::Yes, DialogAnswerer::Ok}
                                              << true << (confirm + QStringList{notice});
    }
    QTest::addRow("ips: several lines") << "ips" << "127.0.0.2\n=127.0.0.3 "
                                        << Answers{DialogAnswerer::Yes, DialogAnswerer::Ok} << true
                                        << (confirm + QStringList{"Ip Updated"});
  }

  void saveField() {
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(Answers, answers);
    QFETCH(bool, stored);
    QFETCH(QStringList, boxes);
    const bool ips = field == "ips";
    if (ips) dashboard_->userIps->setPlainText(typed);
    else dashboard_->userDomain->setText(typed);

    DialogAnswerer answerer(answers);
    QTest::mouseClick(ips ? static_cast<QWidget*>(dashboard_->pushButton_5) : dashboard_->saveDomainBtn,
                      Qt::LeftButton);
    QVERIFY(answerer.done());
    QStringList titles;
    for (const auto& box : answerer.seen()) titles << box.title;
    QCOMPARE(titles, boxes);
    if (boxes.size() > 1) {
      QCOMPARE(answerer.seen()[0].text, QStringLiteral("Do you want to proceed?"));
      QCOMPARE(answerer.seen()[1].text, ips ? QStringLiteral("Your ip is reset sucessfully")
                                             : QStringLiteral("Server domain updated"));
    }

    Json expected = jsontext::parse(kStored);
    if (stored) expected["config"][field.toStdString()] = typed.toStdString();
    QCOMPARE(stored_text(), QString::fromStdString(jsontext::compact(expected)));
  }

  void reset_data() {
    QTest::addColumn<Answers>("answers");
    QTest::addColumn<QString>("reset");
    QTest::newRow("yes") << Answers{DialogAnswerer::Yes, DialogAnswerer::Ok} << "yes";
    QTest::newRow("no") << Answers{DialogAnswerer::No} << "no";
  }

  void reset() {
    QFETCH(Answers, answers);
    QFETCH(QString, reset);
    DialogAnswerer answerer(answers);
    QTest::mouseClick(dashboard_->resetBtn, Qt::LeftButton);
    QVERIFY(answerer.done());
    const Json record = read_user_data();
    QCOMPARE(QString::fromStdString(record["config"]["reset"].get<std::string>()), reset);
    QCOMPARE(record["config"]["last_date"].get<std::string>(), std::string("2024-05-01 10:00:00"));
    if (reset == "yes") {
      QCOMPARE(answerer.seen().at(1).title, QStringLiteral("Data restore point set to 1990-01-01"));
      QCOMPARE(answerer.seen().at(1).text,
               QStringLiteral("Next time you click or re open the system all data will be pushed to server"));
    }
  }

  void startupTab_isTheFourthWithItsSwitch() {
    QCOMPARE(dashboard_->tabWidget->count(), 4);
    QCOMPARE(dashboard_->tabWidget->tabText(3), QStringLiteral("Startup"));
    QCOMPARE(dashboard_->startWithComputer->parentWidget(), dashboard_->tabWidget->widget(3));
    QCOMPARE(dashboard_->startWithComputer->text(), QStringLiteral("Start Zorvik when I sign in to this computer"));
  }

  // The switch shows whether the desktop's entry is there when the dashboard opens.
  void startupSwitch_showsTheEntry_data() {
    QTest::addColumn<bool>("entry");
    QTest::newRow("entry there") << true;
    QTest::newRow("no entry") << false;
  }
  void startupSwitch_showsTheEntry() {
    QFETCH(bool, entry);
    if (entry) autostart::turn_on("/usr/bin/zorvik");
    DashboardScreen opened(Params().with("screen", get_screen()));
    QCOMPARE(opened.startWithComputer->isChecked(), entry);
    opened.close();
    autostart::turn_off();
  }

  void startupSwitch_writesOrRemovesTheEntry_andStoresTheChoice() {
    QVERIFY(!dashboard_->startWithComputer->isChecked());
    DialogAnswerer none({});
    dashboard_->startWithComputer->click();
    QVERIFY(autostart::is_on());
    QCOMPARE(read_user_data()["config"]["autostart"], "yes");
    dashboard_->startWithComputer->click();
    QVERIFY(!autostart::is_on());
    QCOMPARE(read_user_data()["config"]["autostart"], "no");
    QVERIFY(!dashboard_->startWithComputer->isChecked());
    QVERIFY(none.seen().empty());
  }

  void startupSwitch_thatCannotWrite_saysSo_andShowsTheEntryAsItIs() {
    const QString blocked = qEnvironmentVariable("XDG_CONFIG_HOME") + "/autostart";
    QVERIFY(QDir(blocked).removeRecursively());
    QFile file(blocked);  // a file where the folder would go
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    DialogAnswerer answerer({DialogAnswerer::Ok});
    dashboard_->startWithComputer->click();
    QVERIFY(answerer.done());
    QCOMPARE(answerer.seen().at(0).title, QStringLiteral("Not saved"));
    QVERIFY(!dashboard_->startWithComputer->isChecked());
    QCOMPARE(stored_text(), QString(kStored));
    QVERIFY(QFile::remove(blocked));
  }

  void logout_withPendingReset_keepsOnlyTheWatermark() {
    {
      DialogAnswerer answerer({DialogAnswerer::Yes, DialogAnswerer::Ok});
      QTest::mouseClick(dashboard_->resetBtn, Qt::LeftButton);
    }
    DialogAnswerer none({});
    QTest::mouseClick(dashboard_->pushButton_4, Qt::LeftButton);
    QVERIFY(none.seen().empty());
    QCOMPARE(read_user_data(), default_user_data("2024-05-01 10:00:00"));
    QVERIFY(!dashboard_->isVisible());
    QVERIFY(dashboard_->login && dashboard_->login->isVisible());
    auto* login = qobject_cast<LoginScreen*>(dashboard_->login.get());
    QVERIFY(login);
    QVERIFY(login->params.screen() == dashboard_->params.screen());
  }

  void logoutThenSignIn_firstDashboardNeverPushesAgain() {
    QTest::mouseClick(dashboard_->pushButton_4, Qt::LeftButton);
    store_text(kStored);
    // What a sign-in does once the service said yes: open the next dashboard through the registry.
    std::unique_ptr<QMainWindow> second(dashboard_->params.screen()->construct("DashboardScreen", dashboard_->params));
    auto* next = qobject_cast<DashboardScreen*>(second.get());
    QVERIFY(next);
    QTRY_COMPARE(next->pushLoader->text(), QStringLiteral("NO DEVICE CONNECTED"));
    const int first_count = dashboard_->countdown;
    g_ticks.release(2);
    QTRY_COMPARE(next->countdown.load(), 58);
    QCOMPARE(dashboard_->countdown.load(), first_count);
    next->close();
    second.reset();
  }
};

QTEST_MAIN(SettingsTest)
#include "tst_dashboard_settings.moc"
