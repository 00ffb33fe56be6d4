// The devices page of a real dashboard: the "Devices" click, the sweep and the terminal queries
// against simulated terminals on port 4370, and what the page shows afterwards.
#include <QtTest>

#include <QTcpServer>
#include <QTemporaryDir>

#include <chrono>
#include <memory>
#include <thread>

#include "lib/helpers/Helpers.h"
#include "lib/imports/screens.h"
#include "screens/DashboardScreen/DashboardScreen.h"
#include "support/SimProcess.h"

using jsontext::Json;
using Rows = QList<QStringList>;

namespace {

// Addresses of this test (inside its own network namespace).
const QString kNamed = "127.0.60.11";      // answers: serial S1, name N1
const QString kClosed = "127.0.60.12";     // answers the echo, nothing listens on 4370
const QString kClosedToo = "127.0.60.15";  // the same
const QString kBroken = "127.0.60.14";     // accepts the connection, drops before the name reply
constexpr int kOtherPort = 4371;           // kNamed's second terminal: serial S2, name N2
constexpr int kSilentPort = 4372;          // the terminal behind the silent address: S66, N66
const QString kNoDevice = "NO DEVICE CONNECTED";
const QString kLoading = "Loading device list...";

// Set by in-silent-netns.sh: the address whose echoes the namespace drops.
QString silent_address() { return qEnvironmentVariable("ZORVIK_SILENT_ADDRESS"); }

}  // namespace

class DevicePageTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir dir_;
  SimProcess named_;
  SimProcess broken_;
  SimProcess other_port_;
  SimProcess behind_silent_;
  std::unique_ptr<DashboardScreen> dashboard_;

  void store_ips(const QString& ips) {
    update_user_data([&](Json& record) { record["config"]["ips"] = ips.toStdString(); });
  }

  void click_devices() { QTest::mouseClick(dashboard_->pushButton_3, Qt::LeftButton); }

  // Waits until the fill that the last click queued has ended.
  void wait_for_fill() { QTRY_VERIFY_WITH_TIMEOUT(dashboard_->deviceLoader->text() != kLoading, 20000); }

  Rows shown_rows() const {
    Rows rows;
    const QAbstractItemModel* model = dashboard_->deviceTable->model();
    if (!model) return rows;
    for (int r = 0; r < model->rowCount(); ++r) {
      QStringList row;
      for (int c = 0; c < model->columnCount(); ++c) row << model->data(model->index(r, c)).toString();
      rows << row;
    }
    return rows;
  }

 private slots:
  void initTestCase() {
    QVERIFY(dir_.isValid());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir_.path());
    ensure_user_data();
    update_user_data([](Json& record) {
      record["user"] = Json::object({{"name", "Operator"}});
      record["config"]["ips"] = "";  // the first push finds nothing and sends nothing
      record["config"]["base_url"] = "http://127.0.60.1:1/";
    });
    // No countdown tick comes unless released, and none is: only the first push runs.
    TickTimer::set_wait_for_tests([](std::chrono::milliseconds, const std::function<bool()>& stopped) {
      while (!stopped()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    });

    QVERIFY2(named_.start(kNamed, {"--serial", "S1", "--name", "N1"}, 4370), qPrintable(named_.errors()));
    // 16 bytes carry the whole connect reply; the name reply is cut off.
    QVERIFY2(broken_.start(kBroken, {"--drop-after-bytes", "16"}, 4370), qPrintable(broken_.errors()));
    QVERIFY2(other_port_.start(kNamed, {"--serial", "S2", "--name", "N2"}, kOtherPort),
             qPrintable(other_port_.errors()));
    if (!silent_address().isEmpty()) {
      QVERIFY2(behind_silent_.start(silent_address(), {"--serial", "S66", "--name", "N66"}, kSilentPort),
               qPrintable(behind_silent_.errors()));
    }

    dashboard_ = std::make_unique<DashboardScreen>(Params().with("screen", get_screen()));
    QTRY_COMPARE_WITH_TIMEOUT(dashboard_->pushLoader->text(), kNoDevice, 10000);
  }

  void cleanupTestCase() {
    if (dashboard_) dashboard_->close();
    dashboard_.reset();
    TickTimer::set_wait_for_tests(nullptr);
  }

  void fill_data() {
    QTest::addColumn<QString>("ips");
    QTest::addColumn<bool>("needs_silent");
    QTest::addColumn<Rows>("rows");        // empty: the page shows no device
    QTest::addColumn<QStringList>("why");  // each row's reason over its cells; "" for none

    const Rows none;
    const QString silent = silent_address();
    const QString closed_reason = "port 4370 closed";
    // Every listed address has a row; one that gave no echo is still tried, and is "Off" only
    // when nothing answers on its port either.
    QTest::newRow("two of three answer, one connects")
        << (kNamed + "=" + silent + "=" + kClosed) << true
        << Rows{{kNamed, "S1", "N1", "Active"}, {silent, "0", "N/A", "Off"}, {kClosed, "0", "N/A", "Off"}}
        << QStringList{"", "no reply to ping, and port 4370 closed", closed_reason};
    // The echo is a hint: a terminal behind a host that drops echoes is read, and the row says so.
    QTest::newRow("drops echoes but serves its port")
        << (silent + ":" + QString::number(kSilentPort) + "=" + kNamed) << true
        << Rows{{silent + ":" + QString::number(kSilentPort), "S66", "N66", "Active"}, {kNamed, "S1", "N1", "Active"}}
        << QStringList{"no reply to ping", ""};
    QTest::newRow("a terminal on another port")
        << (kNamed + ":" + QString::number(kOtherPort) + "=" + kNamed + ":4370") << false
        << Rows{{kNamed + ":" + QString::number(kOtherPort), "S2", "N2", "Active"},
                {kNamed + ":4370", "S1", "N1", "Active"}}
        << QStringList{"", ""};
    QTest::newRow("every reachable terminal refuses")
        << (kClosed + "=" + kClosedToo) << false << Rows{{kClosed, "0", "N/A", "Off"}, {kClosedToo, "0", "N/A", "Off"}}
        << QStringList{closed_reason, closed_reason};
    QTest::newRow("an address twice") << (kNamed + "=" + kNamed) << false
                                      << Rows{{kNamed, "S1", "N1", "Active"}, {kNamed, "S1", "N1", "Active"}}
                                      << QStringList{"", ""};
    // One terminal whose reply breaks off is "Off" with its reason; the others are still listed.
    QTest::newRow("a name query fails after a good row")
        << (kNamed + "=" + kBroken) << false << Rows{{kNamed, "S1", "N1", "Active"}, {kBroken, "0", "N/A", "Off"}}
        << QStringList{"", "*"};
    QTest::newRow("nobody answers") << silent << true << Rows{{silent, "0", "N/A", "Off"}}
                                    << QStringList{"no reply to ping, and port 4370 closed"};
    QTest::newRow("empty list") << QString() << false << none << QStringList{};
  }

  void fill() {
    QFETCH(QString, ips);
    QFETCH(bool, needs_silent);
    QFETCH(Rows, rows);
    QFETCH(QStringList, why);
    if (needs_silent && silent_address().isEmpty()) QSKIP("no network namespace with a silent address here");

    store_ips(ips);
    click_devices();
    QCOMPARE(dashboard_->slider->currentIndex(), 0);
    QCOMPARE(dashboard_->deviceLoader->text(), kLoading);
    QVERIFY(dashboard_->deviceTable->isHidden());
    wait_for_fill();

    if (rows.isEmpty()) {
      QCOMPARE(dashboard_->deviceLoader->text(), kNoDevice);
      QVERIFY(dashboard_->deviceTable->isHidden());
      return;
    }
    QCOMPARE(dashboard_->deviceLoader->text(), QString());
    QVERIFY(dashboard_->deviceTable->isVisible());
    QCOMPARE(shown_rows(), rows);
    const QAbstractItemModel* model = dashboard_->deviceTable->model();
    for (int r = 0; r < rows.size(); ++r)
      QCOMPARE(model->headerData(r, Qt::Vertical).toString(), QString::number(r + 1));
    const QStringList headers{"IP", "Serial", "Machine Name ", "Status"};
    for (int c = 0; c < headers.size(); ++c) QCOMPARE(model->headerData(c, Qt::Horizontal).toString(), headers[c]);
    // Every "Off" row says why over each of its cells ("*": some reason); an "Active" row only
    // when it was read without an echo.
    for (int r = 0; r < rows.size(); ++r) {
      const QString shown = model->data(model->index(r, 1), Qt::ToolTipRole).toString();
      if (why[r] == "*") QVERIFY(!shown.isEmpty());
      else QCOMPARE(shown, why[r]);
    }
  }

  // The fill runs off the GUI thread: while a terminal that accepts the connection and never
  // answers is queried, the window handles events at once, and a second press starts nothing.
  void silentTerminal_windowAnswers_secondPressDoesNothing() {
    QTcpServer mute;  // accepts on port 4370 and never says a word
    QVERIFY(mute.listen(QHostAddress("127.0.60.16"), 4370));
    store_ips("127.0.60.16");
    click_devices();
    QTRY_VERIFY_WITH_TIMEOUT(dashboard_->device_fill_running(), 2000);
    const DeviceList* first = dashboard_->device_fill.get();
    for (int probe = 0; probe < 10; ++probe) {
      QElapsedTimer answered;
      answered.start();
      bool ran = false;
      QTimer::singleShot(0, dashboard_.get(), [&] { ran = true; });
      QTRY_VERIFY_WITH_TIMEOUT(ran, 2000);
      QVERIFY2(answered.elapsed() < 100, qPrintable(QString::number(answered.elapsed())));
      QTest::qWait(50);
    }
    QVERIFY(dashboard_->device_fill_running());
    click_devices();
    QTest::qWait(20);
    QCOMPARE(dashboard_->device_fill.get(), first);
    QCOMPARE(dashboard_->deviceLoader->text(), kLoading);
    wait_for_fill();
    QCOMPARE(shown_rows(), (Rows{{"127.0.60.16", "0", "N/A", "Off"}}));
  }

  // The first push of a new dashboard runs off the GUI thread: while it waits on a terminal that
  // never answers, the window handles events at once and shows the waiting texts; the detail
  // line and the terminal's line then say what happened.
  void firstPush_againstASilentTerminal_windowAnswers() {
    QTcpServer mute;
    QVERIFY(mute.listen(QHostAddress("127.0.60.17"), 4370));
    store_ips("127.0.60.17");
    DashboardScreen second(Params().with("screen", get_screen()));
    QTRY_COMPARE_WITH_TIMEOUT(second.pushLoader->text(),
                              QStringLiteral("Collecting data from the devices, please wait... I may take some while"),
                              2000);
    for (int probe = 0; probe < 10; ++probe) {
      QElapsedTimer answered;
      answered.start();
      bool ran = false;
      QTimer::singleShot(0, &second, [&] { ran = true; });
      QTRY_VERIFY_WITH_TIMEOUT(ran, 2000);
      QVERIFY2(answered.elapsed() < 100, qPrintable(QString::number(answered.elapsed())));
      QTest::qWait(50);
    }
    QTRY_COMPARE_WITH_TIMEOUT(second.pushLoader->text(), kNoDevice, 30000);
    // The status and the terminal lines reach the window in separate posts.
    QTRY_VERIFY2_WITH_TIMEOUT(second.terminalHealth->text().startsWith("127.0.60.17: not read yet"),
                              qPrintable(second.terminalHealth->text()), 5000);
    second.close();
    store_ips(QString());
  }

  // A click while a table is shown hides it at once; the refill shows the new list only.
  void secondClick_hidesTheTableAtOnce_thenRefills() {
    store_ips(kNamed);
    click_devices();
    wait_for_fill();
    QVERIFY(dashboard_->deviceTable->isVisible());

    store_ips(kClosed + "=" + kNamed);
    click_devices();
    QVERIFY(dashboard_->deviceTable->isHidden());
    QCOMPARE(dashboard_->deviceLoader->text(), kLoading);
    wait_for_fill();
    QVERIFY(dashboard_->deviceTable->isVisible());
    QCOMPARE(shown_rows(), (Rows{{kClosed, "0", "N/A", "Off"}, {kNamed, "S1", "N1", "Active"}}));

    // A refill without rows leaves the table hidden.
    store_ips(QString());
    click_devices();
    QVERIFY(dashboard_->deviceTable->isHidden());
    wait_for_fill();
    QCOMPARE(dashboard_->deviceLoader->text(), kNoDevice);
    QVERIFY(dashboard_->deviceTable->isHidden());
  }

  // The list saved just before the click is used; one saved after the click (before the fill
  // runs) is not.
  void recordIsReadAtTheClick() {
    store_ips(kClosed);
    click_devices();
    store_ips(kNamed);
    wait_for_fill();
    QCOMPARE(shown_rows(), (Rows{{kClosed, "0", "N/A", "Off"}}));

    click_devices();
    wait_for_fill();
    QCOMPARE(shown_rows(), (Rows{{kNamed, "S1", "N1", "Active"}}));
  }
};

QTEST_MAIN(DevicePageTest)
#include "tst_device_page.moc"
