// on_gui_thread, and the widget entry points that stop a debug build when another thread calls them.
// Each entry point is called off the GUI thread in a child process of this test (started with
// `--off-gui ENTRY`), which must stop with the entry's assertion.
#include <QtTest>

#include <QProcess>

#include <cstring>
#include <thread>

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
#ifdef QT_NO_DEBUG
    QSKIP("the GUI-thread assertions are compiled into debug builds only");
#endif
    QFETCH(QString, entry);
    QProcess child;
    child.setProcessChannelMode(QProcess::SeparateChannels);
    child.start(QCoreApplication::applicationFilePath(), {"--off-gui", entry});
    QVERIFY(child.waitForStarted(5000));
    if (!child.waitForFinished(10000)) {
      const qint64 pid = child.processId();
      child.kill();  // our own child, by its id
      child.waitForFinished(5000);
      QFAIL(qPrintable(QStringLiteral("child %1 still ran: %2").arg(pid).arg(entry)));
    }
    const QString said = QString::fromLocal8Bit(child.readAllStandardError());
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);
    QVERIFY2(said.contains(QStringLiteral("ASSERT failure in %1").arg(entry)), qPrintable(said));
  }
};

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc == 3 && std::strcmp(argv[1], "--off-gui") == 0) return call_off_gui(argv[2]);
  GuiThreadTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_gui_thread.moc"
