// Drives build/bin/zorvik as a process with XDG_CONFIG_HOME set to a temporary directory, so the
// store is <tmp>/Company/Veltrane.conf, and checks what start-up does with the stored record.
#include <QtTest>

#include <QProcess>
#include <QTemporaryDir>

#include <sys/stat.h>

#include "support/TestChild.h"

namespace {

const QString kDefaultRecord = QStringLiteral(
    R"({"user": {}, "ins": {}, "config": {"base_url": ")" ZORVIK_DEFAULT_BASE_URL
    R"(", "ips": "", "last_date": "1990-01-01 01:01:01", "reset": "no"}})");

class Run {
 public:
  explicit Run(const QTemporaryDir& home) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_HOME", home.path());
    env.insert("XDG_DATA_HOME", home.filePath("data"));  // the punch journal
    env.insert("QT_QPA_PLATFORM", "offscreen");
    const QString runtime = home.filePath("runtime");
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    env.insert("XDG_RUNTIME_DIR", runtime);
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(qEnvironmentVariable("ZORVIK_SOURCE_DIR", QDir::currentPath()));
    start_test_child(process, qEnvironmentVariable("ZORVIK_BIN_DIR") + "/zorvik", {});
  }
  ~Run() {
    if (process.state() != QProcess::NotRunning) {
      process.kill();  // by the child's own pid
      process.waitForFinished(5000);
    }
  }
  QProcess process;
};

QString store_file(const QTemporaryDir& home) { return home.filePath("Company/Veltrane.conf"); }

QString mode_of(const QString& path) {
  struct stat info {};
  if (::stat(QFile::encodeName(path).constData(), &info) != 0) return "absent";
  return QString::number(info.st_mode & 07777, 8);
}

// `levels` lists inside one another.
QString nested_lists(int levels) { return QString(levels, '[') + QString(levels, ']'); }

// `levels` levels of arrays and objects: lists around an empty object.
QString nested_value(int levels) { return QString(levels - 1, '[') + "{}" + QString(levels - 1, ']'); }

// A signed-out record whose `user` and `ins` are these JSON texts.
QString record_with(const QString& user, const QString& ins) {
  return R"({"user": )" + user + R"(, "ins": )" + ins + R"(, "config": {"ips": "", "reset": "no"}})";
}

QString long_name(int bytes) { return R"({"name": ")" + QString(bytes, 'x') + R"("})"; }

QString stored_text(const QTemporaryDir& home) {
  return QSettings(store_file(home), QSettings::IniFormat).value("UserData").toString();
}

void store_text(const QTemporaryDir& home, const QString& text) {
  QSettings settings(store_file(home), QSettings::IniFormat);
  settings.setValue("UserData", text);
  settings.sync();
}

QByteArray file_bytes(const QTemporaryDir& home) {
  QFile file(store_file(home));
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Stores `text` and starts the program, which must stop at once: exit status 1, one line on
// standard error that names the store, nothing on standard output, and the stored record as it
// was. The line is left in `line`.
void start_up_stops(const QTemporaryDir& home, const QString& text, QString& line) {
  store_text(home, text);
  const QByteArray before = file_bytes(home);
  Run run(home);
  QVERIFY(run.process.waitForStarted(10000));
  QVERIFY(run.process.waitForFinished(10000));
  QCOMPARE(run.process.exitStatus(), QProcess::NormalExit);
  QCOMPARE(run.process.exitCode(), 1);
  line = QString::fromLocal8Bit(run.process.readAllStandardError());
  QCOMPARE(line.count('\n'), 1);
  QVERIFY(line.endsWith('\n'));
  QVERIFY2(line.contains(store_file(home)), qPrintable(line));
  QVERIFY(run.process.readAllStandardOutput().isEmpty());
  QCOMPARE(file_bytes(home), before);
  QCOMPARE(stored_text(home), text);
}

// Starts the program, and checks that it is still up after a second (a window is open and the
// event loop runs), then ends it.
void run_and_stay_up(const QTemporaryDir& home) {
  Run run(home);
  QVERIFY2(run.process.waitForStarted(10000), qPrintable(run.process.errorString()));
  QVERIFY2(!run.process.waitForFinished(1000), run.process.readAllStandardError().constData());
  QCOMPARE(run.process.state(), QProcess::Running);
}

}  // namespace

class StartupProcessTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    QVERIFY(QFile::exists(qEnvironmentVariable("ZORVIK_BIN_DIR") + "/zorvik"));
    ::umask(022);  // the program inherits it: files would be 0644 and folders 0755 by default
  }

  // The image report needs no screen: with no display named at all it draws offscreen.
  void printAssets_withoutADisplay_printsTheReport() {
    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) env.remove(name);
    env.insert("XDG_CONFIG_HOME", home.path());
    env.insert("XDG_DATA_HOME", home.filePath("data"));
    env.insert("XDG_RUNTIME_DIR", home.path());
    QProcess process;
    process.setProcessEnvironment(env);
    const QString source = qEnvironmentVariable("ZORVIK_SOURCE_DIR", QDir::currentPath());
    process.setWorkingDirectory(source);
    start_test_child(process, qEnvironmentVariable("ZORVIK_BIN_DIR") + "/zorvik", {"--print-assets"});
    QVERIFY(process.waitForFinished(30000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(QString::fromUtf8(process.readAllStandardOutput()), "icon: " + source +
                                                                     "/assets/common/icon.ico\nlogo: " + source +
                                                                     "/assets/common/logo.jpg\nlogin logo: shown\n");
    QCOMPARE(process.exitCode(), 0);
  }

  void first_run_stores_the_default_record_and_stays_up() {
    QTemporaryDir home;
    run_and_stay_up(home);
    if (QTest::currentTestFailed()) return;
    QCOMPARE(stored_text(home), kDefaultRecord);
  }

  void first_run_keeps_the_store_to_its_owner() {
    QTemporaryDir home;
    run_and_stay_up(home);
    if (QTest::currentTestFailed()) return;
    QCOMPARE(mode_of(home.filePath("Company")), "700");
    QCOMPARE(mode_of(store_file(home)), "600");
  }

  void later_start_leaves_the_stored_text_byte_for_byte() {
    QTemporaryDir home;
    run_and_stay_up(home);
    const QByteArray before = file_bytes(home);
    QVERIFY(!before.isEmpty());
    run_and_stay_up(home);
    QCOMPARE(file_bytes(home), before);
  }

  void record_without_reset_is_not_completed() {
    QTemporaryDir home;
    const QString text = QStringLiteral(R"({"config": {"ips": "127.0.0.2", "base_url": "https://other.example.com/", )"
                                        R"("last_date": "2024-05-01 10:00:00"}, "user": {}, "ins": {"x": "\u00e9"}})");
    store_text(home, text);
    const QByteArray before = file_bytes(home);
    run_and_stay_up(home);
    QCOMPARE(stored_text(home), text);
    QCOMPARE(file_bytes(home), before);
    QVERIFY(!stored_text(home).contains("reset"));
  }

  void text_that_is_not_json_stops_start_up_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << "";
    QTest::newRow("garbage") << "not json at all";
    QTest::newRow("cut short") << R"({"user": {"name": "A")";
    QTest::newRow("trailing text") << R"({"user": {}} and more)";
    QTest::newRow("spaces only") << "   ";
    QTest::newRow("lists nested 200,000 deep") << nested_lists(200000);
    QTest::newRow("signed in, a name nested 200,000 deep")
        << R"({"user": {"name": )" + nested_lists(200000) + R"(}, "ins": {}, "config": {}})";
  }

  void text_that_is_not_json_stops_start_up() {
    QFETCH(QString, text);
    QTemporaryDir home;
    QString line;
    start_up_stops(home, text, line);
    if (QTest::currentTestFailed()) return;
    QVERIFY2(line.contains("not valid JSON"), qPrintable(line));
  }

  // What the service handed over at sign-in is bounded at start as at sign-in: a stored `user` or
  // `ins` past the bounds stops start-up with one line naming it, and the record stays as it is.
  void outsizedStoredMember_stopsStartUp_recordUnchanged_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("named");
    QTest::newRow("ins nested 33 deep") << record_with("{}", nested_value(33)) << "ins (nested deeper than 32 levels)";
    QTest::newRow("user over 256 KB") << record_with(long_name(256 * 1024), "{}") << "user (larger than 256 KB)";
  }
  void outsizedStoredMember_stopsStartUp_recordUnchanged() {
    QFETCH(QString, text);
    QFETCH(QString, named);
    QTemporaryDir home;
    QString line;
    start_up_stops(home, text, line);
    if (QTest::currentTestFailed()) return;
    QVERIFY2(line.contains("The stored settings hold more than the client keeps: " + named), qPrintable(line));
  }

  // Members at the bounds start as any other record.
  void storedMembersAtTheBounds_startAsUsual() {
    QTemporaryDir home;
    const QString text = record_with(long_name(200 * 1024), nested_value(32));
    store_text(home, text);
    const QByteArray before = file_bytes(home);
    run_and_stay_up(home);
    QCOMPARE(file_bytes(home), before);
  }
};

QTEST_GUILESS_MAIN(StartupProcessTest)
#include "tst_startup_process.moc"
