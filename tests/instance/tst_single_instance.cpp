// The instance lock and hand-over, with other holders as child processes of this same program
// ("--hold SCOPE": claims SCOPE, prints "held", serves hand-overs until it is killed). The lock
// files and sockets live in a private runtime folder.
#include <QtTest>

#include <QLocalServer>
#include <QProcess>
#include <QTemporaryDir>

#include <csignal>
#include <cstring>
#include <iostream>
#include <thread>

#include "platform/instance/InstancePlaces.h"
#include "platform/instance/SingleInstance.h"

using instance::SingleInstance;
Q_DECLARE_METATYPE(SingleInstance::Claim)

namespace {

// Holds SCOPE until killed, counting hand-overs on stdout ("shown N").
int hold(int argc, char* argv[]) {
  QCoreApplication app(argc, argv);
  SingleInstance held(QString::fromLocal8Bit(argv[2]));
  if (held.claim() != SingleInstance::Claim::Claimed) return 3;
  int shown = 0;
  QObject::connect(&held, &SingleInstance::showRequested, [&shown] { std::cout << "shown " << ++shown << std::endl; });
  std::cout << "held" << std::endl;
  return QCoreApplication::exec();
}

// This test program as a holder of `scope`, stopped by its pid.
class Holder {
 public:
  explicit Holder(const QString& scope) {
    process.setProgram(QCoreApplication::applicationFilePath());
    process.setArguments({"--hold", scope});
    process.start();
  }
  ~Holder() {
    if (process.state() == QProcess::NotRunning) return;
    process.kill();
    process.waitForFinished(5000);
  }
  bool holding() {
    while (!output.contains("held\n")) {
      if (!process.waitForReadyRead(10000)) return false;
      output += process.readAllStandardOutput();
    }
    return true;
  }
  void kill_hard() {
    ::kill(static_cast<pid_t>(process.processId()), SIGKILL);
    process.waitForFinished(5000);
  }
  QProcess process;
  QByteArray output;
};

}  // namespace

class SingleInstanceTest : public QObject {
  Q_OBJECT

  QTemporaryDir runtime_;

 private slots:
  void initTestCase() {
    QVERIFY(runtime_.isValid());
    QFile::setPermissions(runtime_.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime_.path()));  // seen by the holders too
  }

  void key_dependsOnlyOnTheScope_data() {
    QTest::addColumn<QString>("one");
    QTest::addColumn<QString>("other");
    QTest::addColumn<bool>("same");
    QTest::newRow("same location") << "/home/a/.config/Company/Veltrane.conf"
                                   << "/home/a/.config/Company/Veltrane.conf" << true;
    QTest::newRow("another config home") << "/home/a/.config/Company/Veltrane.conf"
                                         << "/tmp/t1/Company/Veltrane.conf" << false;
    QTest::newRow("another user") << "/home/a/.config/Company/Veltrane.conf"
                                  << "/home/b/.config/Company/Veltrane.conf" << false;
  }
  void key_dependsOnlyOnTheScope() {
    QFETCH(QString, one);
    QFETCH(QString, other);
    QFETCH(bool, same);
    QCOMPARE(instance::instance_key(one) == instance::instance_key(other), same);
    QVERIFY(instance::instance_key(one).startsWith("zorvik-"));
    QVERIFY(instance::lock_file_path(instance::instance_key(one)).startsWith(runtime_.path()));
  }

  void firstClaims_secondFindsItHeld_untilTheFirstEnds() {
    const QString scope = "scope-in-process";
    {
      SingleInstance first(scope);
      QCOMPARE(first.claim(), SingleInstance::Claim::Claimed);
      QVERIFY2(first.error().isEmpty(), qPrintable(first.error()));
      SingleInstance second(scope);
      QCOMPARE(second.claim(), SingleInstance::Claim::HeldByOther);
      QCOMPARE(second.holder_pid(), QCoreApplication::applicationPid());
      SingleInstance elsewhere("another scope");
      QCOMPARE(elsewhere.claim(), SingleInstance::Claim::Claimed);
    }
    SingleInstance after(scope);
    QCOMPARE(after.claim(), SingleInstance::Claim::Claimed);
  }

  void laterStart_asksTheRunningOneToShow() {
    Holder holder("scope-hand-over");
    QVERIFY2(holder.holding(), holder.process.readAllStandardError().constData());
    SingleInstance later("scope-hand-over");
    QCOMPARE(later.claim(), SingleInstance::Claim::HeldByOther);
    QCOMPARE(later.holder_pid(), holder.process.processId());
    QVERIFY(later.ask_running_to_show(5000));
    QVERIFY(later.ask_running_to_show(5000));
    QTRY_VERIFY(holder.output.append(holder.process.readAllStandardOutput()).contains("shown 2\n"));
  }

  void handOver_inProcess_emitsShowRequestedOnTheClaimingThread() {
    SingleInstance running("scope-signal");
    QCOMPARE(running.claim(), SingleInstance::Claim::Claimed);
    QThread* seen_on = nullptr;
    connect(&running, &SingleInstance::showRequested, this, [&seen_on] { seen_on = QThread::currentThread(); });
    bool answered = false;
    // The later start blocks; the running one is served by this thread's event loop meanwhile.
    std::thread later([&answered] {
      SingleInstance other("scope-signal");
      answered = other.claim() == SingleInstance::Claim::HeldByOther && other.ask_running_to_show(5000);
    });
    QTRY_VERIFY(seen_on != nullptr);
    later.join();
    QVERIFY(answered);
    QCOMPARE(seen_on, QThread::currentThread());
  }

  void lockOfAKilledProcess_doesNotBlockTheNextStart() {
    Holder holder("scope-crash");
    QVERIFY(holder.holding());
    holder.kill_hard();
    const QString lock = instance::lock_file_path(instance::instance_key("scope-crash"));
    QVERIFY2(QFile::exists(lock), "a killed holder leaves its lock file behind");
    QVERIFY(QFile::exists(instance::server_name(instance::instance_key("scope-crash"))));
    SingleInstance next("scope-crash");
    QCOMPARE(next.claim(), SingleInstance::Claim::Claimed);
    QVERIFY2(next.error().isEmpty(), qPrintable(next.error()));  // the old socket file was replaced
    SingleInstance later("scope-crash");
    QCOMPARE(later.claim(), SingleInstance::Claim::HeldByOther);
    int shown = 0;
    connect(&next, &SingleInstance::showRequested, this, [&shown] { ++shown; });
    std::thread asking([&later] { later.ask_running_to_show(5000); });
    QTRY_COMPARE(shown, 1);
    asking.join();
  }

  void nobodyAnswering_isReportedAfterTheTimeLimit() {
    Holder holder("scope-mute");
    QVERIFY(holder.holding());
    ::kill(static_cast<pid_t>(holder.process.processId()), SIGSTOP);  // alive, holding, not answering
    SingleInstance later("scope-mute");
    QCOMPARE(later.claim(), SingleInstance::Claim::HeldByOther);
    QElapsedTimer waited;
    waited.start();
    QVERIFY(!later.ask_running_to_show(500));
    QVERIFY(waited.elapsed() >= 400 && waited.elapsed() < 5000);
    ::kill(static_cast<pid_t>(holder.process.processId()), SIGCONT);
  }
};

int main(int argc, char* argv[]) {
  if (argc == 3 && std::strcmp(argv[1], "--hold") == 0) return hold(argc, argv);
  QCoreApplication app(argc, argv);
  SingleInstanceTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_single_instance.moc"
