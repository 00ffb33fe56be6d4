// The instance lock and hand-over, with other holders as child processes of this same program
// ("--hold SCOPE": claims SCOPE, prints "held", serves hand-overs until it is killed or asked to
// quit). Scopes are settings files in a private folder, so the locks lie beside them; the
// sockets live in private runtime folders.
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
// Qt can carry these nested enums in a QVariant only once they are declared as meta-types, outside
// any namespace and before their first use; the QuitOutcome column of the quit test depends on it.
Q_DECLARE_METATYPE(SingleInstance::Claim)
Q_DECLARE_METATYPE(SingleInstance::QuitOutcome)

namespace {

// Holds SCOPE until killed or asked to quit, counting hand-overs on stdout ("shown N").
int hold(int argc, char* argv[]) {
  // Needed before the instance is made: the hand-overs arrive through this application's event
  // loop.
  QCoreApplication app(argc, argv);
  SingleInstance held(QString::fromLocal8Bit(argv[2]));
  // Ends before "held" is printed, so Holder::holding() in the parent returns false instead of
  // taking this process for the holder.
  if (held.claim() != SingleInstance::Claim::Claimed) return 3;
  int shown = 0;
  QObject::connect(&held, &SingleInstance::showRequested, [&shown] { std::cout << "shown " << ++shown << std::endl; });
  // Leaving the event loop makes exec() return 0, and hold() returns that as the exit code. The
  // quit test relies on this to tell an orderly end from a kill.
  QObject::connect(&held, &SingleInstance::quitRequested, &app, &QCoreApplication::quit);
  // Printed after the claim and both connections, so a parent that has read it can send requests
  // at once. std::endl flushes, which matters because stdout is a pipe here.
  std::cout << "held" << std::endl;
  return QCoreApplication::exec();
}

// This test program as a holder of `scope`, stopped by its pid; `runtime` replaces the runtime
// folder it inherits.
class Holder {
 public:
  // Returns as soon as the process is started; call holding() before relying on the lock. Without
  // `runtime` the child inherits the XDG_RUNTIME_DIR that initTestCase set.
  explicit Holder(const QString& scope, const QString& runtime = {}) {
    if (!runtime.isEmpty()) {
      QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
      env.insert("XDG_RUNTIME_DIR", runtime);
      process.setProcessEnvironment(env);
    }
    process.setProgram(QCoreApplication::applicationFilePath());
    process.setArguments({"--hold", scope});
    process.start();
  }
  ~Holder() {
    // Also guards the signal below: processId() is 0 for a process that has ended, and kill(0,
    // ...) would signal this test's whole process group.
    if (process.state() == QProcess::NotRunning) return;
    ::kill(static_cast<pid_t>(process.processId()), SIGCONT);
    process.kill();
    process.waitForFinished(5000);
  }
  // Waits for the line "held", up to 10 seconds for each piece of output. Returns false when
  // nothing comes in that time or the process ends first.
  bool holding() {
    // Searches all output so far, since one read may bring only part of the line.
    while (!output.contains("held\n")) {
      if (!process.waitForReadyRead(10000)) return false;
      output += process.readAllStandardOutput();
    }
    return true;
  }
  // SIGKILL cannot be caught, so no destructor runs in the holder and its lock and socket files
  // stay behind. The wait makes sure that the process is gone before a test looks at them.
  void kill_hard() {
    ::kill(static_cast<pid_t>(process.processId()), SIGKILL);
    process.waitForFinished(5000);
  }
  QProcess process;
  // Everything read from the holder so far; the hand-over test goes on appending to it to find the
  // "shown N" lines.
  QByteArray output;
};

QString private_folder(const QTemporaryDir& dir, const QString& name) {
  const QString folder = dir.filePath(name);
  QDir().mkpath(folder);
  // Owner-only access, as the XDG specification asks of a runtime folder.
  QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  return folder;
}

}  // namespace

// Plays the later start itself and, where a test needs a separate process to stop, kill or end,
// lets a Holder play the running client. Each test takes its own scope, so a lock or socket left
// by one does not disturb another. Requests to a holder may block this thread, but when the
// running instance lives on this thread the request has to come from a second one, because the
// event loop here must answer it.
class SingleInstanceTest : public QObject {
  Q_OBJECT

  QTemporaryDir dir_;
  QString runtime_;

  // A settings file of its own for each test, in a folder that exists: the scope.
  QString scope(const QString& name) const {
    // For example, "crash" gives config-crash/Company/Veltrane.conf. Only the folder is created;
    // the settings file itself need not exist.
    const QString folder = dir_.filePath("config-" + name + "/Company");
    QDir().mkpath(folder);
    return folder + "/Veltrane.conf";
  }

 private slots:
  void initTestCase() {
    QVERIFY(dir_.isValid());
    runtime_ = private_folder(dir_, "runtime");
    // Set before the first Holder starts, because a child copies the environment at its start.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime_));  // seen by the holders too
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
    QTest::newRow("the registry key") << "\\HKEY_CURRENT_USER\\Software\\Company\\Veltrane"
                                      << "\\HKEY_CURRENT_USER\\Software\\Company\\Veltrane" << true;
  }
  void key_dependsOnlyOnTheScope() {
    QFETCH(QString, one);
    QFETCH(QString, other);
    QFETCH(bool, same);
    // Compares the two answers rather than the keys, so the same line serves rows that must match
    // and rows that must differ.
    QCOMPARE(instance::instance_key(one) == instance::instance_key(other), same);
    QCOMPARE(instance::lock_file_path(one) == instance::lock_file_path(other), same);
    QCOMPARE(instance::server_name(one) == instance::server_name(other), same);
    QVERIFY(instance::instance_key(one).startsWith("zorvik-"));
  }

  void lockLiesBesideTheSettings_socketInTheRuntimeFolder() {
    const QString settings = scope("places");
    QCOMPARE(QFileInfo(instance::lock_file_path(settings)).absolutePath(), QFileInfo(settings).absolutePath());
    QCOMPARE(QFileInfo(instance::server_note_path(settings)).absolutePath(), QFileInfo(settings).absolutePath());
    QVERIFY(instance::lock_file_path(settings) != settings + ".lock");  // the settings store's own lock
    // The runtime folder is taken from the environment, so a process with another XDG_RUNTIME_DIR
    // has its socket elsewhere; laterStart_asksTheRunningOneToShow covers that case.
    QCOMPARE(QFileInfo(instance::server_name(settings)).absolutePath(), runtime_);
  }

  void firstClaims_secondFindsItHeld_untilTheFirstEnds() {
    const QString settings = scope("in-process");
    {
      // The inner block ends this instance before the checks that follow it, which need the lock
      // released and the note removed.
      SingleInstance first(settings);
      QCOMPARE(first.claim(), SingleInstance::Claim::Claimed);
      QVERIFY2(first.error().isEmpty(), qPrintable(first.error()));
      SingleInstance second(settings);
      QCOMPARE(second.claim(), SingleInstance::Claim::HeldByOther);
      // Both instances live in this process, so the holder's pid is our own: the lock excludes a
      // second instance even within one process.
      QCOMPARE(second.holder_pid(), QCoreApplication::applicationPid());
      SingleInstance elsewhere(scope("elsewhere"));
      QCOMPARE(elsewhere.claim(), SingleInstance::Claim::Claimed);
    }
    QVERIFY2(!QFile::exists(instance::server_note_path(settings)), "an instance that ends takes its note along");
    SingleInstance after(settings);
    QCOMPARE(after.claim(), SingleInstance::Claim::Claimed);
  }

  void aFolderThatCannotHoldTheLock_isReported() {
    // Built without scope(), which would create the folder.
    SingleInstance nowhere(dir_.filePath("no-such-folder/Company/Veltrane.conf"));
    // Failed is kept apart from HeldByOther: there is no running client to hand over to, and
    // error() must name the path.
    QCOMPARE(nowhere.claim(), SingleInstance::Claim::Failed);
    QVERIFY2(nowhere.error().contains("no-such-folder"), qPrintable(nowhere.error()));
  }

  void laterStart_asksTheRunningOneToShow_data() {
    QTest::addColumn<bool>("own_runtime_folder");
    QTest::newRow("same runtime folder") << false;
    QTest::newRow("another runtime folder") << true;
  }
  void laterStart_asksTheRunningOneToShow() {
    QFETCH(bool, own_runtime_folder);
    const QString settings = scope("hand-over");
    // In the second row the holder's socket lies in a folder this process does not have as its
    // runtime folder, so the later start must reach it by something other than its own
    // XDG_RUNTIME_DIR.
    Holder holder(settings, own_runtime_folder
                                ? private_folder(dir_, QString("runtime-%1").arg(QTest::currentDataTag()))
                                : QString());
    QVERIFY2(holder.holding(), holder.process.readAllStandardError().constData());
    SingleInstance later(settings);
    QCOMPARE(later.claim(), SingleInstance::Claim::HeldByOther);
    QCOMPARE(later.holder_pid(), holder.process.processId());
    QVERIFY(later.ask_running_to_show(5000));
    // Asked twice to show that the holder goes on serving after the first hand-over; its counter
    // must then reach 2.
    QVERIFY(later.ask_running_to_show(5000));
    // QTRY_VERIFY evaluates this again and again, and each pass adds the newly arrived output, so
    // a line split over two reads is still found.
    QTRY_VERIFY(holder.output.append(holder.process.readAllStandardOutput()).contains("shown 2\n"));
  }

  void handOver_inProcess_emitsShowRequestedOnTheClaimingThread() {
    const QString settings = scope("signal");
    SingleInstance running(settings);
    QCOMPARE(running.claim(), SingleInstance::Claim::Claimed);
    QThread* seen_on = nullptr;
    connect(&running, &SingleInstance::showRequested, this, [&seen_on] { seen_on = QThread::currentThread(); });
    bool answered = false;
    // The later start blocks; the running one is served by this thread's event loop meanwhile.
    std::thread later([&answered, settings] {
      // Created on the thread that uses it, since a QObject and its sockets belong to the thread
      // they are made on.
      SingleInstance other(settings);
      answered = other.claim() == SingleInstance::Claim::HeldByOther && other.ask_running_to_show(5000);
    });
    // Runs the event loop while waiting, which lets `running` answer. Joining first would block
    // this thread, and the request would run into its 5000 ms limit.
    QTRY_VERIFY(seen_on != nullptr);
    // Must come before `answered` is read: the other thread writes it, and the join orders the two
    // accesses.
    later.join();
    QVERIFY(answered);
    QCOMPARE(seen_on, QThread::currentThread());
  }

  void lockOfAKilledProcess_doesNotBlockTheNextStart() {
    const QString settings = scope("crash");
    Holder holder(settings);
    QVERIFY(holder.holding());
    holder.kill_hard();
    QVERIFY2(QFile::exists(instance::lock_file_path(settings)), "a killed holder leaves its lock file behind");
    // The socket file is left as well, so the next claim has to deal with two leftovers: the lock
    // of a dead process and a socket nobody listens on.
    QVERIFY(QFile::exists(instance::server_name(settings)));
    SingleInstance next(settings);
    QCOMPARE(next.claim(), SingleInstance::Claim::Claimed);
    QVERIFY2(next.error().isEmpty(), qPrintable(next.error()));  // the old socket file was replaced
    SingleInstance later(settings);
    QCOMPARE(later.claim(), SingleInstance::Claim::HeldByOther);
    int shown = 0;
    connect(&next, &SingleInstance::showRequested, this, [&shown] { ++shown; });
    // Asks from a second thread because the call blocks while `next` is served by this one. The
    // thread uses `later` by reference, so it is joined before `later` goes out of scope.
    std::thread asking([&later] { later.ask_running_to_show(5000); });
    QTRY_COMPARE(shown, 1);
    asking.join();
  }

  void nobodyAnswering_isReportedAfterTheTimeLimit() {
    const QString settings = scope("mute");
    Holder holder(settings);
    QVERIFY(holder.holding());
    ::kill(static_cast<pid_t>(holder.process.processId()), SIGSTOP);  // alive, holding, not answering
    SingleInstance later(settings);
    QCOMPARE(later.claim(), SingleInstance::Claim::HeldByOther);
    QElapsedTimer waited;
    waited.start();
    QVERIFY(!later.ask_running_to_show(500));
    // The limit asked for is 500 ms. The lower bound leaves 100 ms for coarse timers and still
    // shows that it waited; the upper bound shows that it gave up by itself.
    QVERIFY(waited.elapsed() >= 400 && waited.elapsed() < 5000);
  }

  void askedToQuit_theRunningOneEndsBeforeTheAnswer_data() {
    QTest::addColumn<QString>("holder");  // "running", "stopped", "killed", "none"
    QTest::addColumn<SingleInstance::QuitOutcome>("outcome");
    // The three outcomes depend on the process, not on the files: a killed holder leaves its lock
    // behind and still counts as none_running, while a stopped one is alive and counts as
    // still_running.
    QTest::newRow("running") << "running" << SingleInstance::QuitOutcome::ended;
    QTest::newRow("alive but not answering") << "stopped" << SingleInstance::QuitOutcome::still_running;
    QTest::newRow("killed, its lock left behind") << "killed" << SingleInstance::QuitOutcome::none_running;
    QTest::newRow("never started") << "none" << SingleInstance::QuitOutcome::none_running;
  }
  void askedToQuit_theRunningOneEndsBeforeTheAnswer() {
    QFETCH(QString, holder);
    QFETCH(SingleInstance::QuitOutcome, outcome);
    // The row's word goes into the scope, as in "quit-killed", so leftovers of one row cannot
    // change the outcome of the next.
    const QString settings = scope(QString("quit-%1").arg(holder));
    std::unique_ptr<Holder> running;
    if (holder != "none") {
      running = std::make_unique<Holder>(settings);
      QVERIFY(running->holding());
      const auto pid = static_cast<pid_t>(running->process.processId());
      if (holder == "stopped") ::kill(pid, SIGSTOP);
      if (holder == "killed") running->kill_hard();
    }
    // Does not claim the scope: asking to quit works without it, and a claim would make this
    // process the holder in the rows where nobody runs.
    const SingleInstance asking(settings);
    // In the "stopped" row the whole 1500 ms pass without an answer.
    QCOMPARE(asking.ask_running_to_quit(1500), outcome);
    if (outcome == SingleInstance::QuitOutcome::ended) {
      // Its process is gone by the time the answer came back, and it ended as Quit ends it.
      QVERIFY(running->process.waitForFinished(0) || running->process.state() == QProcess::NotRunning);
      QCOMPARE(running->process.exitStatus(), QProcess::NormalExit);
      QCOMPARE(running->process.exitCode(), 0);
      // The lock must be free at once, so whoever asked can start a new client straight after the
      // answer.
      SingleInstance next(settings);
      QCOMPARE(next.claim(), SingleInstance::Claim::Claimed);
    }
    if (holder == "stopped") {
      // Once it goes on, the request of an asker that gave up is not acted on: it still runs and
      // answers, and quits when asked again.
      ::kill(static_cast<pid_t>(running->process.processId()), SIGCONT);
      // Shows that the holder serves again after SIGCONT. Had it acted on the earlier quit
      // request, it would end and the check of its state below would fail.
      QVERIFY(asking.ask_running_to_show(5000));
      QCOMPARE(running->process.state(), QProcess::Running);
      QCOMPARE(asking.ask_running_to_quit(5000), SingleInstance::QuitOutcome::ended);
    }
  }
};

int main(int argc, char* argv[]) {
  // Must come before QtTest sees the arguments, as it does not know --hold. This branch is why the
  // program has its own main instead of a QTEST macro.
  if (argc == 3 && std::strcmp(argv[1], "--hold") == 0) return hold(argc, argv);
  // Made after the --hold branch, because hold() creates its own application and a process may
  // have only one. Holder also needs it to find this program's path.
  QCoreApplication app(argc, argv);
  SingleInstanceTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_single_instance.moc"
