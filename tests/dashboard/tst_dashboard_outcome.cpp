// The push page's outcome at a glance (the headline's colour and the reason beside it), what the
// next start shows of earlier runs (the last accepted upload, the terminals' names), and keyboard
// focus that shows on every button of both windows.
#include <QtTest>

#include <QPushButton>

#include "lib/core/CycleReason.h"
#include "lib/core/StoredRecord.h"
#include "lib/helpers/Helpers.h"
#include "lib/imports/screens.h"
#include "screens/DashboardScreen/DashboardScreen.h"
#include "screens/LoginScreen/LoginScreen.h"
#include "support/TestStore.h"

Q_DECLARE_METATYPE(PushOutcome)

namespace {

const char kStored[] =
    R"({"user": {"name": "Operator", "id": 9}, "ins": {"service_name": "S"}, "config": {"base_url": )"
    R"("https://attendance.example.com/", "ips": "", "last_date": "2024-05-01 10:00:00", "reset": "no"}})";

const QDateTime kAccepted(QDate(2024, 5, 1), QTime(9, 31));

PushCycleResult cycle(PushOutcome outcome, int listed, int read) {
  PushCycleResult result;
  result.outcome = outcome;
  result.terminals_listed = listed;
  result.terminals_read = read;
  result.finished = kAccepted;
  if (outcome == PushOutcome::Uploaded) result.accepted_at = kAccepted;
  result.day_records = outcome == PushOutcome::Uploaded ? 840 : 0;
  for (int i = 0; i < listed; ++i) {
    const bool was_read = i < read;
    result.terminals.push_back(
        {"127.0.0." + std::to_string(i + 2), was_read, 0, false, std::nullopt, was_read ? "" : "port 4370 closed"});
  }
  return result;
}

}  // namespace

class OutcomeTest : public QObject {
  Q_OBJECT

  TestStore store_;
  std::unique_ptr<DashboardScreen> dashboard_;

  void open_dashboard() {
    dashboard_ = std::make_unique<DashboardScreen>(Params().with("screen", get_screen()));
    // The dashboard's own first push reports after its text shows; a report the test makes
    // before that one has ended would be painted over by it.
    QSignalSpy first_push(dashboard_.get(), &DashboardScreen::pushFinished);
    QTRY_COMPARE(first_push.size(), 1);
    QCOMPARE(dashboard_->pushLoader->text(), QStringLiteral("NO DEVICE CONNECTED"));
  }

 private slots:
  void initTestCase() { QVERIFY(store_.valid()); }

  void init() {
    TestStore::write_text(kStored);
    open_dashboard();
  }

  void cleanup() {
    dashboard_->close();
    dashboard_.reset();
  }

  void headline_takesTheColourOfTheOutcome_withTheReason_data() {
    QTest::addColumn<PushOutcome>("outcome");
    QTest::addColumn<int>("listed");
    QTest::addColumn<int>("read");
    QTest::addColumn<QString>("colour");
    QTest::newRow("uploaded, every terminal read: green") << PushOutcome::Uploaded << 2 << 2 << "#1e8449";
    QTest::newRow("up to date: green") << PushOutcome::NothingNew << 1 << 1 << "#1e8449";
    QTest::newRow("uploaded, one terminal not read: amber") << PushOutcome::Uploaded << 2 << 1 << "#9a7d0a";
    QTest::newRow("upload lost: red") << PushOutcome::UploadLost << 2 << 2 << "#c0392b";
    QTest::newRow("refused: red") << PushOutcome::UploadRefused << 2 << 2 << "#c0392b";
    QTest::newRow("no terminal listed: red") << PushOutcome::NoDevice << 0 << 0 << "#c0392b";
  }
  void headline_takesTheColourOfTheOutcome_withTheReason() {
    QFETCH(PushOutcome, outcome);
    QFETCH(int, listed);
    QFETCH(int, read);
    QFETCH(QString, colour);
    const PushCycleResult result = cycle(outcome, listed, read);
    QSignalSpy finished(dashboard_.get(), &DashboardScreen::pushFinished);
    dashboard_->report_push(result);
    QTRY_COMPARE(finished.size(), 1);
    QVERIFY2(dashboard_->pushLoader->styleSheet().contains("color: " + colour),
             qPrintable(dashboard_->pushLoader->styleSheet()));
    QVERIFY(dashboard_->pushHealth->styleSheet().contains("color: " + colour));
    QCOMPARE(dashboard_->pushHealth->text(), QString::fromStdString(cycle_reason(result)));
    QVERIFY(!dashboard_->pushHealth->text().isEmpty());
  }

  // The last accepted upload and the names the device list found are in the record, and the
  // next dashboard shows them before anything is read again.
  void lastAcceptedUploadAndNames_keptForTheNextStart() {
    dashboard_->remember_terminal_name("127.0.0.2", "Main Gate");
    QSignalSpy finished(dashboard_.get(), &DashboardScreen::pushFinished);
    dashboard_->report_push(cycle(PushOutcome::Uploaded, 2, 2));
    QTRY_COMPARE(finished.size(), 1);
    const jsontext::Json record = read_user_data();
    const StoredRecord stored(record);
    QVERIFY(stored.last_accepted());
    QCOMPARE(stored.last_accepted()->time, std::string("2024-05-01 09:31:00"));
    QCOMPARE(stored.last_accepted()->day_records, 840LL);
    QCOMPARE(stored.terminal_names(), (std::map<std::string, std::string>{{"127.0.0.2", "Main Gate"}}));

    cleanup();
    open_dashboard();
    QCOMPARE(dashboard_->lastAccepted->text(),
             QStringLiteral("Last upload accepted: 2024-05-01 09:31 AM (840 day records)"));
    QCOMPARE(dashboard_->kept_last_accepted(), std::optional(kAccepted));
    QSignalSpy next(dashboard_.get(), &DashboardScreen::pushFinished);
    dashboard_->report_push(cycle(PushOutcome::NothingNew, 2, 2));
    QTRY_COMPARE(next.size(), 1);
    QVERIFY2(dashboard_->terminalHealth->text().startsWith("Main Gate (127.0.0.2): read"),
             qPrintable(dashboard_->terminalHealth->text()));
  }

  // A cycle that ends while the client is ending: the GUI thread never hears of it, the record
  // still holds its accepted upload.
  void lastAcceptedUpload_keptBeforeTheWindowHearsOfIt() {
    dashboard_->report_push(cycle(PushOutcome::Uploaded, 2, 2));
    const auto kept = StoredRecord(read_user_data()).last_accepted();
    QVERIFY(kept);
    QCOMPARE(kept->time, std::string("2024-05-01 09:31:00"));
  }

  void everyButton_showsKeyboardFocus_data() {
    QTest::addColumn<QString>("window");
    QTest::newRow("dashboard, every page and tab") << "DashboardScreen";
    QTest::newRow("login window") << "LoginScreen";
  }
  void everyButton_showsKeyboardFocus() {
    QFETCH(QString, window);
    std::unique_ptr<QMainWindow> login;
    QWidget* shown = dashboard_.get();
    if (window == "LoginScreen") {
      login = std::make_unique<LoginScreen>(Params().with("screen", get_screen()));
      shown = login.get();
    }
    const QList<QPushButton*> buttons = shown->findChildren<QPushButton*>();
    QVERIFY(buttons.size() >= 2);
    for (QPushButton* button : buttons) {
      QVERIFY2(button->styleSheet().contains(":focus"), qPrintable(button->objectName() + " " + button->text()));
    }
  }
};

QTEST_MAIN(OutcomeTest)
#include "tst_dashboard_outcome.moc"
