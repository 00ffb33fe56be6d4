// on_gui_thread, and the widget entry points that stop the process in strict mode (every test run)
// when another thread calls them. Each entry point is called off the GUI thread in a child process
// of this test (started with `--off-gui ENTRY`), which must stop naming the entry; outside strict
// mode a broken contract is only logged (`--broken-contract`).
#include <QtTest>

#include <QProcess>

#include <cstring>
#include <thread>

#include "lib/core/ContractCheck.h"
#include "lib/core/GuiThread.h"
#include "lib/errors/DisplayErrors.h"
#include "lib/ui/Dialogs.h"
#include "screens/DashboardScreen/DeviceList/Actions/DeviceListAction.h"

namespace {

// The child's side: runs `entry` on a thread that is not the GUI thread.
int call_off_gui(const char* entry) {
  std::thread other([entry] {
    if (std::strcmp(entry, "confirm_change") == 0) confirm_change();
    if (std::strcmp(entry, "show_notice") == 0) show_notice("t", "x");
    if (std::strcmp(entry, "show_failure") == 0) show_failure("t", "x");
    if (std::strcmp(entry, "DisplayErrors::bind_error") == 0) DisplayErrors(Params()).bind_error();
    if (std::strcmp(entry, "renderPaintDeviceList") == 0) renderPaintDeviceList(nullptr, jsontext::Json::object());
  });
  other.join();
  return 0;
}

struct ChildRun {
  bool ended = false;
  QProcess::ExitStatus status = QProcess::NormalExit;
  int code = -1;
  QString said;  // its standard error
};

// Runs this test program with `arguments`, ZORVIK_STRICT_CONTRACTS set to `strict`.
ChildRun run_child(const QStringList& arguments, const QString& strict) {
  QProcess child;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("ZORVIK_STRICT_CONTRACTS", strict);
  child.setProcessEnvironment(env);
  child.setProcessChannelMode(QProcess::SeparateChannels);
  child.start(QCoreApplication::applicationFilePath(), arguments);
  ChildRun run;
  if (!child.waitForStarted(5000)) return run;
  run.ended = child.waitForFinished(10000);
  if (!run.ended) {
    child.kill();  // our own child, by its id
    child.waitForFinished(5000);
  }
  run.status = child.exitStatus();
  run.code = child.exitCode();
  run.said = QString::fromLocal8Bit(child.readAllStandardError());
  return run;
}

}  // namespace

class GuiThreadTest : public QObject {
  Q_OBJECT

 private slots:
  void onGuiThread_onlyOnTheApplicationsThread() {
    QVERIFY(on_gui_thread());
    bool on_std_thread = true;
    std::thread([&] { on_std_thread = on_gui_thread(); }).join();
    QVERIFY(!on_std_thread);
    bool on_qthread = true;
    std::unique_ptr<QThread> thread(QThread::create([&] { on_qthread = on_gui_thread(); }));
    thread->start();
    QVERIFY(thread->wait(5000));
    QVERIFY(!on_qthread);
  }

  void widgetEntryPoint_offTheGuiThread_stops_data() {
    QTest::addColumn<QString>("entry");
    for (const char* entry :
         {"confirm_change", "show_notice", "show_failure", "DisplayErrors::bind_error", "renderPaintDeviceList"}) {
      QTest::newRow(entry) << entry;
    }
  }
  void widgetEntryPoint_offTheGuiThread_stops() {
    QFETCH(QString, entry);
    const ChildRun run = run_child({"--off-gui", entry}, "1");
    QVERIFY2(run.ended, qPrintable("the child still ran: " + entry));
    QCOMPARE(run.status, QProcess::CrashExit);
    QVERIFY2(run.said.contains(QStringLiteral("Contract broken in %1: called off the GUI thread").arg(entry)),
             qPrintable(run.said));
  }

  // What the operator's build does: the fault is logged and the client goes on.
  void brokenContract_outsideStrictMode_isLogged() {
#if !defined(QT_NO_DEBUG) || defined(QT_FORCE_ASSERTS)
    QSKIP("a build with assertions is always strict");
#endif
    const ChildRun run = run_child({"--broken-contract"}, "0");
    QVERIFY(run.ended);
    QCOMPARE(run.status, QProcess::NormalExit);
    QCOMPARE(run.code, 0);
    QVERIFY2(run.said.contains("Contract broken in the check's own test: a contract that does not hold"),
             qPrintable(run.said));
  }

  // Every test run is strict, so that a test breaking a contract fails even where it would not crash.
  void testRuns_areStrict() { QVERIFY(strict_contracts()); }
};

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc == 3 && std::strcmp(argv[1], "--off-gui") == 0) return call_off_gui(argv[2]);
  if (argc == 2 && std::strcmp(argv[1], "--broken-contract") == 0) {
    check_contract(false, "the check's own test", "a contract that does not hold");
    return 0;
  }
  GuiThreadTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_gui_thread.moc"
