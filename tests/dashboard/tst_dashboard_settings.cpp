// The settings pages and logout of the dashboard, each box answered by the test.
#include <QtTest>

#include <QSemaphore>
#include <QTcpServer>

#include "lib/core/StoredRecord.h"
#include "lib/helpers/Helpers.h"
#include "lib/imports/screens.h"
#include "platform/autostart/Autostart.h"
#include "screens/DashboardScreen/DashboardScreen.h"
#include "screens/DashboardScreen/PushTerminals/PushReceiverHost.h"
#include "screens/LoginScreen/LoginScreen.h"
#include "support/NextDialogAnswers.h"
#include "support/TestStore.h"

using jsontext::Json;
using Answers = std::deque<BoxAnswers::Answer>;
using enum BoxAnswers::Answer;
// Drives the dashboard's settings tabs and logout through real button clicks and compares the
// stored record afterwards. Before each case init writes the same record, opens a dashboard and
// waits for its first push; cleanup closes it again. A case fills the fields, sets up a
// NextDialogAnswers with the replies to give, clicks, and then checks the boxes seen, the record
// and the window. The answers have to be in place before the click, since done() is checked as
// soon as the click returns. The countdown runs on permits from one semaphore instead of the
// clock, so no push comes from it unless a case releases ticks.
Q_DECLARE_METATYPE(Answers)

namespace {

// The permits are shared by the timers of every dashboard open in this process, so a second
// running timer would compete for them.
QSemaphore g_ticks;

// Some cases change this text with QString::replace, which does nothing when the piece is not
// found. Keep the spacing and the order of the members, or those cases would run on the unchanged
// record.
const char kStored[] =
    R"({"user": {"name": "Operator", "id": 9}, "ins": {"service_name": "S"}, "config": {"base_url": )"
    R"("https://attendance.example.com/", "ips": "", "last_date": "2024-05-01 10:00:00", "reset": "no"}})";

QString stored_text() { return TestStore::text(); }
void store_text(const QString& text) { TestStore::write_text(text); }

}  // namespace

// Qt Test calls init and cleanup around each data row too, so no row sees the fields or the record
// another one left.
class SettingsTest : public QObject {
  Q_OBJECT

 private:
  // Declared before the dashboard and therefore destroyed after it, so the store outlives a window
  // that still uses it.
  TestStore store_;
  std::unique_ptr<DashboardScreen> dashboard_;

 private slots:
  void initTestCase() {
    QVERIFY(store_.valid());
    // The replacement has to be installed before the first dashboard is opened, because the
    // dashboards' timers wait through it.
    TickTimer::set_wait_for_tests([](std::chrono::milliseconds, const std::function<bool()>& stopped) {
      // One tick per permit the test releases; a stopped timer takes none.
      while (!g_ticks.tryAcquire(1, 10)) {
        // tryAcquire gives up after 10 ms, so a stopped timer is noticed within about that time
        // and leaves without using a permit.
        if (stopped()) return;
      }
    });
  }

  void init() {
    store_text(kStored);
    // Opening the dashboard starts a push by itself. The wait below lets it end before the case
    // begins, so that its writes cannot mix with those of the case.
    dashboard_ = std::make_unique<DashboardScreen>(Params().with("screen", get_screen()));
    QTRY_COMPARE(dashboard_->pushLoader->text(), QStringLiteral("NO DEVICE CONNECTED"));
    store_text(kStored);  // the first push moved the watermark; start each case from the same text
  }

  void cleanup() {
    dashboard_->close();  // a stopped timer takes no permit
    dashboard_.reset();
    // Permits left over would make the next case's dashboard count at once. With the timer stopped
    // nobody else takes them, so acquiring the available number does not block.
    g_ticks.acquire(g_ticks.available());
  }

  // The answers are given in the order the boxes appear. A saved change takes at least two, Yes
  // for the question and Ok for the notice that follows.
  void saveField_data() {
    QTest::addColumn<QString>("field");  // "ips" or "base_url"
    QTest::addColumn<QString>("typed");
    QTest::addColumn<Answers>("answers");
    QTest::addColumn<QString>("stored");     // the member afterwards; null: the record is unchanged
    QTest::addColumn<QStringList>("boxes");  // titles of the boxes shown, in order

    const QStringList confirm{"Confirmation"};
    // A default-constructed QString is null, which differs from an empty one; saveField tells the
    // two apart with isNull().
    const QString unchanged;
    QTest::addRow("ips: yes") << "ips"
                              << "192.168.0.1=192.168.1.1" << Answers{Yes, Ok} << "192.168.0.1=192.168.1.1"
                              << (confirm + QStringList{"Ip Updated"});
    QTest::addRow("ips: no") << "ips"
                             << "192.168.0.1=192.168.1.1" << Answers{No} << unchanged << confirm;
    QTest::addRow("ips: box closed") << "ips"
                                     << "192.168.0.1=192.168.1.1" << Answers{Close} << unchanged << confirm;
    // After Yes nothing more is shown: no notice, no warning and no change to the record.
    QTest::addRow("ips: empty text") << "ips"
                                     << "" << Answers{Yes} << unchanged << confirm;
    QTest::addRow("base_url: yes") << "base_url"
                                   << "https://other.example.com/x/" << Answers{Yes, Ok}
                                   << "https://other.example.com/x/" << (confirm + QStringList{"Updated"});
    // The address is stored with a slash at its end even when it was typed without one.
    QTest::addRow("base_url: trailing slash added")
        << "base_url"
        << "https://other.example.com/x" << Answers{Yes, Ok} << "https://other.example.com/x/"
        << (confirm + QStringList{"Updated"});
    QTest::addRow("base_url: no") << "base_url"
                                  << "https://other.example.com/" << Answers{No} << unchanged << confirm;
    QTest::addRow("base_url: box closed") << "base_url"
                                          << "https://other.example.com/" << Answers{Close} << unchanged << confirm;
    // A refused text says why before anything is asked, and nothing is stored.
    for (const char* refused : {"", "   ", "greenfield.example.org", "http://greenfield.example.org/"}) {
      // Besides blank input, an address without a scheme and one with http are refused. The single
      // Ok answers the warning; the confirmation never appears.
      QTest::addRow("base_url: refused '%s'", refused)
          << "base_url" << refused << Answers{Ok} << unchanged << QStringList{"Not saved"};
    }
    // A doubtful list brings a second question after the confirmation. Yes stores the text exactly
    // as typed, No leaves the record alone.
    const QStringList check{"Confirmation", "Check the address list"};
    QTest::addRow("ips: spaces only, saved anyway")
        << "ips"
        << "   " << Answers{Yes, Yes, Ok} << "   " << (check + QStringList{"Ip Updated"});
    QTest::addRow("ips: spaces only, edit") << "ips"
                                            << "   " << Answers{Yes, No} << unchanged << check;
    // The line break and the trailing space are stored unchanged: saving anyway does not tidy the
    // list.
    QTest::addRow("ips: several lines, saved anyway")
        << "ips"
        << "127.0.0.2\n=127.0.0.3 " << Answers{Yes, Yes, Ok} << "127.0.0.2\n=127.0.0.3 "
        << (check + QStringList{"Ip Updated"});
    QTest::addRow("ips: commas, edit") << "ips"
                                       << "127.0.0.2,127.0.0.3" << Answers{Yes, No} << unchanged << check;
    QStringList many;
    for (int i = 0; i < 1001; ++i) many << QStringLiteral("10.0.%1.%2").arg(i / 250).arg(i % 250);
    QTest::addRow("ips: 1,001 addresses, refused")
        << "ips" << many.join('=') << Answers{Yes, Ok} << unchanged << (confirm + QStringList{"Not saved"});
    // This is 65,537 characters, one more than 64 KB, without any separator, so the limit on the
    // number of addresses plays no part.
    QTest::addRow("ips: over 64 KB, refused") << "ips" << QString(64 * 1024 + 1, 'a') << Answers{Yes, Ok} << unchanged
                                              << (confirm + QStringList{"Not saved"});
    // Ports and host names are ordinary entries: the second question does not come up for them.
    QTest::addRow("ips: addresses with ports")
        << "ips"
        << "127.0.0.2:4371=gate-1.local:5005" << Answers{Yes, Ok} << "127.0.0.2:4371=gate-1.local:5005"
        << (confirm + QStringList{"Ip Updated"});
    QTest::addRow("ips: host names") << "ips"
                                     << "gate-1.local=127.0.0.3" << Answers{Yes, Ok} << "gate-1.local=127.0.0.3"
                                     << (confirm + QStringList{"Ip Updated"});
  }

  void saveField() {
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(Answers, answers);
    QFETCH(QString, stored);
    QFETCH(QStringList, boxes);
    const bool ips = field == "ips";
    if (ips) dashboard_->userIps->setPlainText(typed);
    else dashboard_->userDomain->setText(typed);

    NextDialogAnswers answerer(answers);
    // The cast gives both branches of the conditional one pointer type. The click runs the whole
    // exchange, boxes included, before it returns.
    QTest::mouseClick(ips ? static_cast<QWidget*>(dashboard_->pushButton_5) : dashboard_->saveDomainBtn,
                      Qt::LeftButton);
    QVERIFY(answerer.done());
    QStringList titles;
    for (const auto& box : answerer.seen()) titles << box.title;
    QCOMPARE(titles, boxes);
    if (boxes.first() == "Confirmation") QCOMPARE(answerer.seen()[0].text, QStringLiteral("Do you want to proceed?"));
    if (boxes.first() == "Not saved") QVERIFY(!answerer.seen()[0].text.isEmpty());
    if (!stored.isNull()) {
      // The last box is the success notice only in rows that store something; in the others it is
      // the question or the warning.
      QCOMPARE(answerer.seen().back().text,
               ips ? QStringLiteral("Your ip is reset sucessfully") : QStringLiteral("Server domain updated"));
    }

    // The expected record is the starting one with at most this one member replaced, so a save
    // that touched anything else would fail as well.
    Json expected = jsontext::parse(kStored);
    if (!stored.isNull()) expected["config"][field.toStdString()] = stored.toStdString();
    QCOMPARE(stored_text(), QString::fromStdString(jsontext::compact(expected)));
    if (!ips && !stored.isNull()) QCOMPARE(dashboard_->userDomain->text(), stored);
  }

  // The key is saved with the list, under the same confirmation; 0 means none and adds nothing
  // to a record that has no key.
  void saveIps_withCommunicationKey_data() {
    // The third row sets a key but answers No, which shows that the key is not written ahead of
    // the confirmation.
    QTest::addColumn<int>("key");
    QTest::addColumn<Answers>("answers");
    QTest::addColumn<QString>("stored");  // config.comm_key afterwards, "absent" when not there
    QTest::newRow("key set") << 4711 << Answers{Yes, Ok} << "4711";
    QTest::newRow("no key") << 0 << Answers{Yes, Ok} << "absent";
    QTest::newRow("not confirmed") << 4711 << Answers{No} << "absent";
  }
  void saveIps_withCommunicationKey() {
    QFETCH(int, key);
    QFETCH(Answers, answers);
    QFETCH(QString, stored);
    dashboard_->userIps->setPlainText("127.0.0.2");
    dashboard_->commKey->setValue(key);
    NextDialogAnswers answerer(answers);
    QTest::mouseClick(dashboard_->pushButton_5, Qt::LeftButton);
    QVERIFY(answerer.done());
    const Json config = read_user_data()["config"];
    QCOMPARE(config.contains("comm_key") ? QString::number(config["comm_key"].get<int>()) : QString("absent"), stored);
  }

  void storedKey_isShownOnTheIpsTab() {
    // The key lands inside config, next to reset. A new dashboard is opened because the one from
    // init was built before the key was in the record.
    store_text(QString(kStored).replace(R"("reset": "no")", R"("reset": "no", "comm_key": 4242)"));
    DashboardScreen dashboard(Params().with("screen", get_screen()));
    QTRY_COMPARE(dashboard.commKey->value(), 4242);
    dashboard.close();
  }

  void reset_data() {
    QTest::addColumn<Answers>("answers");
    QTest::addColumn<QString>("reset");
    QTest::newRow("yes") << Answers{Yes, Ok} << "yes";
    QTest::newRow("no") << Answers{No} << "no";
  }

  void reset() {
    QFETCH(Answers, answers);
    QFETCH(QString, reset);
    NextDialogAnswers answerer(answers);
    QTest::mouseClick(dashboard_->resetBtn, Qt::LeftButton);
    QVERIFY(answerer.done());
    // The number of boxes must match the number of answers, so after No nothing further is shown.
    QCOMPARE(answerer.seen().size(), answers.size());
    const Json record = read_user_data();
    QCOMPARE(QString::fromStdString(record["config"]["reset"].get<std::string>()), reset);
    // Confirming sets the reset flag alone. The watermark in last_date stays as it was, although
    // the notice already speaks of 1990-01-01.
    QCOMPARE(record["config"]["last_date"].get<std::string>(), std::string("2024-05-01 10:00:00"));
    if (reset == "yes") {
      QCOMPARE(answerer.seen().at(1).title, QStringLiteral("Data restore point set to 1990-01-01"));
      QCOMPARE(answerer.seen().at(1).text,
               QStringLiteral("Next time you click or re open the system all data will be pushed to server"));
    }
  }

  // A stored text that does not parse is never overwritten: each change is refused with a warning
  // that says why, and the window stays as it was.
  void unreadableRecord_changeIsRefusedWithAWarning_data() {
    // The buttons are given by object name, since the test looks them up with findChild.
    QTest::addColumn<QString>("button");
    QTest::addColumn<Answers>("answers");
    QTest::addColumn<QStringList>("boxes");
    QTest::newRow("ips") << "pushButton_5" << Answers{Yes, Ok} << QStringList{"Confirmation", "Not saved"};
    QTest::newRow("base_url") << "saveDomainBtn" << Answers{Yes, Ok} << QStringList{"Confirmation", "Not saved"};
    QTest::newRow("reset") << "resetBtn" << Answers{Yes, Ok} << QStringList{"Confirmation", "Not saved"};
    QTest::newRow("logout") << "pushButton_4" << Answers{Yes, Ok} << QStringList{"Log out", "Logout failed"};
  }

  void unreadableRecord_changeIsRefusedWithAWarning() {
    QFETCH(QString, button);
    QFETCH(Answers, answers);
    QFETCH(QStringList, boxes);
    dashboard_->userIps->setPlainText("127.0.0.2");
    dashboard_->userDomain->setText("https://other.example.com/");
    // The text is broken after the dashboard has opened and both fields hold acceptable input, so
    // the refusal can only come from the record.
    store_text("{not json");

    NextDialogAnswers answerer(answers);
    auto* pressed = dashboard_->findChild<QWidget*>(button);
    QVERIFY(pressed);
    QTest::mouseClick(pressed, Qt::LeftButton);
    QVERIFY(answerer.done());
    QStringList titles;
    for (const auto& box : answerer.seen()) titles << box.title;
    QCOMPARE(titles, boxes);
    QCOMPARE(answerer.seen().back().icon, QMessageBox::Warning);
    QCOMPARE(answerer.seen().back().buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QVERIFY2(answerer.seen().back().text.contains("not valid JSON"), qPrintable(answerer.seen().back().text));
    // The unreadable text must survive byte for byte, and a refused logout must leave the
    // dashboard open.
    QCOMPARE(stored_text(), QStringLiteral("{not json"));
    QVERIFY(dashboard_->isVisible());
  }

  void startupTab_isTheFourthWithItsSwitch() {
    QCOMPARE(dashboard_->tabWidget->count(), 5);
    QCOMPARE(dashboard_->tabWidget->tabText(3), QStringLiteral("Startup"));
    QCOMPARE(dashboard_->tabWidget->tabText(4), QStringLiteral("Push terminals"));
    // The tab's index alone would not show that the switch is on it, so its parent is compared
    // with the fourth page.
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
    // The entry has to exist before the window is built, because the switch takes its state on
    // opening. It is turned off at the end so that later cases start without it.
    if (entry) autostart::turn_on("/usr/bin/zorvik");
    DashboardScreen opened(Params().with("screen", get_screen()));
    QCOMPARE(opened.startWithComputer->isChecked(), entry);
    opened.close();
    autostart::turn_off();
  }

  void startupSwitch_writesOrRemovesTheEntry_andStoresTheChoice() {
    QVERIFY(!dashboard_->startWithComputer->isChecked());
    // An empty list of answers means no box is expected; the check at the end confirms that none
    // was shown.
    NextDialogAnswers none({});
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
    // A plain file under the folder's name keeps the folder from being created, whatever rights
    // the user running the test has.
    const QString blocked = qEnvironmentVariable("XDG_CONFIG_HOME") + "/autostart";
    QVERIFY(QDir(blocked).removeRecursively());
    QFile file(blocked);  // a file where the folder would go
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    const int tabs = dashboard_->tabWidget->count();
    NextDialogAnswers answerer({Ok});
    dashboard_->startWithComputer->click();
    QVERIFY(answerer.done());
    QCOMPARE(answerer.seen().at(0).title, QStringLiteral("Not saved"));
    // The click itself ticks the switch, so after the failed write the dashboard has to set it
    // back to match the missing entry.
    QVERIFY(!dashboard_->startWithComputer->isChecked());
    QCOMPARE(dashboard_->tabWidget->count(), tabs);  // the settings page is left as it was
    QCOMPARE(stored_text(), QString(kStored));
    // Left in place, the file would make later attempts to write the entry fail too.
    QVERIFY(QFile::remove(blocked));
  }

  void logout_withPendingReset_keepsOnlyTheWatermark() {
    {
      // The inner block ends this answerer before the one for the logout is created, so the two do
      // not overlap.
      NextDialogAnswers answerer({Yes, Ok});
      QTest::mouseClick(dashboard_->resetBtn, Qt::LeftButton);
    }
    NextDialogAnswers logout({Yes});
    QTest::mouseClick(dashboard_->pushButton_4, Qt::LeftButton);
    QCOMPARE(logout.seen().size(), std::size_t(1));
    QVERIFY(logout.done());
    // The whole record is compared with a fresh one carrying the old watermark, so the user and
    // the pending reset must both be gone.
    QCOMPARE(read_user_data(), default_user_data("2024-05-01 10:00:00"));
    QVERIFY(!dashboard_->isVisible());
    QVERIFY(dashboard_->login && dashboard_->login->isVisible());
    auto* login = qobject_cast<LoginScreen*>(dashboard_->login.get());
    QVERIFY(login);
    // The login window gets the same screen registry as the dashboard, from which the next
    // dashboard can be built.
    QVERIFY(login->params.screen() == dashboard_->params.screen());
  }

  // Logout asks first; only "Log out" ends the session, and Space or Enter on the box keeps it.
  void logout_asksFirst_data() {
    QTest::addColumn<Answers>("answers");
    QTest::addColumn<bool>("loggedOut");
    QTest::newRow("log out") << Answers{Yes} << true;
    QTest::newRow("stay signed in") << Answers{No} << false;
    QTest::newRow("box closed") << Answers{Close} << false;
  }
  void logout_asksFirst() {
    QFETCH(Answers, answers);
    QFETCH(bool, loggedOut);
    NextDialogAnswers answerer(answers);
    QTest::mouseClick(dashboard_->pushButton_4, Qt::LeftButton);
    QVERIFY(answerer.done());
    QCOMPARE(answerer.seen().at(0).title, QStringLiteral("Log out"));
    QCOMPARE(answerer.seen().at(0).text,
             QStringLiteral("Log out? The client stops uploading until someone signs in again."));
    QCOMPARE(answerer.seen().at(0).icon, QMessageBox::Question);
    // The record, the window's visibility and the existence of a login window have to agree; a
    // logout that did only part of this would fail here.
    QCOMPARE(StoredRecord(read_user_data()).signed_in(), !loggedOut);
    QCOMPARE(dashboard_->isVisible(), !loggedOut);
    QCOMPARE(bool(dashboard_->login), loggedOut);
  }

  // A dashboard that listens for pushing terminals lets its port go at logout, so that the next
  // sign-in's dashboard listens on it.
  void logout_letsThePushListenerGo_forTheNextSignIn() {
    QTcpServer probe;
    // Listening without naming a port lets the system pick a free one. The probe is closed again
    // so that the dashboard can take that port.
    QVERIFY(probe.listen(QHostAddress::LocalHost));
    const int port = probe.serverPort();
    probe.close();
    // The replaced piece includes the brace that closes config, so push becomes a member of config
    // and the new text closes it again.
    const QString signed_in_with_push = QString(kStored).replace(
        R"("reset": "no"})", QStringLiteral(R"("reset": "no", "push": {"enabled": true, "port": %1}})").arg(port));
    const Params params = Params().with("screen", get_screen()).with("push_listen_host", Json("127.0.0.1"));
    store_text(signed_in_with_push);
    auto listening = std::make_unique<DashboardScreen>(params);
    QVERIFY(listening->push_receiver()->listening());
    QCOMPARE(listening->push_receiver()->port(), port);

    NextDialogAnswers answerer({Yes});
    QTest::mouseClick(listening->pushButton_4, Qt::LeftButton);
    QVERIFY(answerer.done());
    QVERIFY(!listening->push_receiver()->listening());

    store_text(signed_in_with_push);  // signed in again
    // The first dashboard object still exists at this point, so the port must have been freed by
    // the logout and not by its destruction.
    auto next = std::make_unique<DashboardScreen>(params);
    QVERIFY2(next->push_receiver()->listening(), qPrintable(next->push_receiver()->listener_text()));
    QCOMPARE(next->push_receiver()->port(), port);
    next->close();
    listening->close();
  }

  // The next sign-in's form holds the terminals listed before, and the server stays.
  void logout_keepsTheAddressList_forTheNextSignIn() {
    // The list is stored after the dashboard opened, so the login form has to show what the record
    // holds at logout, not what was read at the start.
    store_text(QString(kStored).replace(R"("ips": "")", R"("ips": "127.0.0.2=gate.local")"));
    NextDialogAnswers answerer({Yes});
    QTest::mouseClick(dashboard_->pushButton_4, Qt::LeftButton);
    QVERIFY(answerer.done());
    const Json config = read_user_data()["config"];
    QCOMPARE(config["ips"], "127.0.0.2=gate.local");
    QCOMPARE(config["base_url"], "https://attendance.example.com/");
    auto* login = qobject_cast<LoginScreen*>(dashboard_->login.get());
    QVERIFY(login);
    QCOMPARE(login->ips->text(), QStringLiteral("127.0.0.2=gate.local"));
    QCOMPARE(login->server_url->text(), QStringLiteral("https://attendance.example.com/"));
  }

  void logoutThenSignIn_firstDashboardNeverPushesAgain() {
    NextDialogAnswers logout({Yes});
    QTest::mouseClick(dashboard_->pushButton_4, Qt::LeftButton);
    // The logout ended the session in the record, so the signed-in text is put back before the
    // next dashboard opens.
    store_text(kStored);
    // What a sign-in does once the service said yes: open the next dashboard through the registry.
    std::unique_ptr<QMainWindow> second(dashboard_->params.screen()->construct("DashboardScreen", dashboard_->params));
    auto* next = qobject_cast<DashboardScreen*>(second.get());
    QVERIFY(next);
    QTRY_COMPARE(next->pushLoader->text(), QStringLiteral("NO DEVICE CONNECTED"));
    const int first_count = dashboard_->countdown;
    // Both dashboards draw on the same permits. Two ticks take the new one from 60 to 58; if the
    // old timer were still running and took one, the new count would stop at 59 and the wait would
    // fail.
    g_ticks.release(2);
    QTRY_COMPARE(next->countdown.load(), 58);
    QCOMPARE(dashboard_->countdown.load(), first_count);
    next->close();
    second.reset();
  }
};

// The cases click real widgets, so this main creates a full QApplication, unlike a guiless one.
QTEST_MAIN(SettingsTest)
#include "tst_dashboard_settings.moc"
