// The event log: one masked line per event with its time, rotation within its bounds, the tail.
#include <QtTest>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "lib/core/Clock.h"
#include "lib/core/EventLog.h"
#include "lib/core/SecretMask.h"

namespace {

// A fixed time makes whole lines comparable; its one-digit hour, minute and second also show the
// padding with zeros.
QDateTime fixed_now() { return QDateTime(QDate(2026, 12, 21), QTime(9, 5, 7)); }

// A file that cannot be opened reads as empty, so a missing log fails the comparison of its text.
QByteArray file_text(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

class EventLogTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir dir_;
  // Neither data nor Company exists when a test starts, so the log has to create both folders
  // itself.
  QString log_path() const { return dir_.filePath(QStringLiteral("data/Company/zorvik.log")); }

 private slots:
  void initTestCase() {
    QVERIFY(dir_.isValid());
    set_now_source_for_tests(&fixed_now);
  }
  void cleanupTestCase() { set_now_source_for_tests(nullptr); }
  // Runs after every test and every data row, so no log or rotated file is carried over into the
  // next one.
  void cleanup() { QDir(dir_.filePath(QStringLiteral("data"))).removeRecursively(); }

  void write_givesOneTimedLine_inAPrivateFileAndFolder() {
    EventLog log(log_path().toStdString());
    // Each kind of break is tried: "\n" and "\r\n" both become one " | ", and the tab becomes a
    // space, so the event stays on one line.
    log.write("Push cycle: DATA UPLOADED\nsecond line\r\nthird\tend");
    QCOMPARE(file_text(log_path()),
             QByteArray("2026-12-21 09:05:07  Push cycle: DATA UPLOADED | second line | third end\n"));
    // The mask 0x7077 keeps the owner, group and other bits and leaves out Qt's separate bits for
    // the current user; equality therefore also demands that group and others have no access.
    QCOMPARE(QFile::permissions(log_path()) & 0x7077, QFile::ReadOwner | QFile::WriteOwner);
    const QFileInfo folder(QFileInfo(log_path()).absolutePath());
    QCOMPARE(QFile::permissions(folder.absoluteFilePath()) & 0x7077,
             QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QVERIFY(log.last_error().empty());
  }

  // Each row names a secret that must vanish and a neighbouring text that must survive, so masking
  // the whole line would fail as well.
  void secrets_areMaskedBeforeTheyAreWritten_data() {
    QTest::addColumn<QString>("event");
    QTest::addColumn<QString>("secret");
    QTest::addColumn<QString>("kept");
    QTest::newRow("sign-in body") << R"(Sign-in sent {"email":"0170","password":"hunter2!"})"
                                  << "hunter2!"
                                  << "0170";
    QTest::newRow("token member") << R"(reply {"u":{"api_token": "tok-991"}, "name":"A"})"
                                  << "tok-991"
                                  << "\"A\"";
    QTest::newRow("number after a key name") << R"({"comm_key": 4711, "ips": "127.0.0.2"})"
                                             << "4711"
                                             << "127.0.0.2";
    QTest::newRow("assignment") << "request failed: token=abc.def&x=1"
                                << "abc.def"
                                << "request failed";
    QTest::newRow("words") << "Password: s3cret for 0170"
                           << "s3cret"
                           << "0170";
    QTest::newRow("bearer") << "Authorization header Bearer eyJhbGci.x.y sent"
                            << "eyJhbGci"
                            << "sent";
  }
  void secrets_areMaskedBeforeTheyAreWritten() {
    QFETCH(QString, event);
    QFETCH(QString, secret);
    QFETCH(QString, kept);
    EventLog log(log_path().toStdString());
    log.write(event.toStdString());
    const QString text = QString::fromUtf8(file_text(log_path()));
    QVERIFY2(!text.contains(secret), qPrintable(text));
    QVERIFY2(text.contains(kept), qPrintable(text));
    QVERIFY2(text.contains(QLatin1String(kMasked)), qPrintable(text));
  }

  void rotation_keepsAtMostTheFilesAsked_eachWithinItsSize() {
    EventLog log(log_path().toStdString(), 1000, 3);
    // A line takes 36 to 38 bytes, so 200 events make 7490 bytes, far more than three files of
    // 1000 hold: the oldest must be dropped.
    for (int i = 0; i < 200; ++i) log.write("event number " + std::to_string(i));
    QVERIFY(QFile::exists(log_path()));
    QVERIFY(QFile::exists(log_path() + ".1"));
    QVERIFY(QFile::exists(log_path() + ".2"));
    QVERIFY(!QFile::exists(log_path() + ".3"));
    for (const QString& name : {log_path(), log_path() + ".1", log_path() + ".2"}) {
      QVERIFY2(QFileInfo(name).size() <= 1000, qPrintable(name));
    }
    QVERIFY(file_text(log_path()).endsWith("event number 199\n"));
    // The newest lines of the file before follow on, with nothing lost between the two.
    const QList<QByteArray> before = file_text(log_path() + ".1").trimmed().split('\n');
    // Trimmed first, as the closing newline would otherwise leave an empty last element; the
    // event's number is the last word of its line.
    const QList<QByteArray> now = file_text(log_path()).trimmed().split('\n');
    const int last_before = before.last().split(' ').last().toInt();
    const int first_now = now.first().split(' ').last().toInt();
    QCOMPARE(first_now, last_before + 1);
  }

  void tail_endsWithTheNewestLine_andStartsAtAWholeLine() {
    EventLog log(log_path().toStdString(), 1000, 3);
    // These 60 lines make 2210 bytes. The last 40 take 37 each, 1480 together, so a plain cut at
    // 1500 would begin with the last 20 bytes of event 19.
    for (int i = 0; i < 60; ++i) log.write("event number " + std::to_string(i));
    const QString tail = QString::fromStdString(log.tail(1500));
    QVERIFY(tail.endsWith(QStringLiteral("event number 59\n")));
    QVERIFY2(tail.startsWith(QStringLiteral("2026-12-21 09:05:07  event number ")), qPrintable(tail.left(80)));
    QVERIFY(tail.size() <= 1500);
    QVERIFY2(tail.size() > 1000, "the file before the current one fills the tail");
    // Asks for far more than was ever written: the tail must then still begin with a line's time.
    const QString all = QString::fromStdString(log.tail(1 << 20));
    QVERIFY(all.startsWith(QStringLiteral("2026-12-21")));
  }

  void unwritableFolder_dropsTheEvent_andSaysWhy() {
    QFile blocker(dir_.filePath(QStringLiteral("data")));
    // The path's folder cannot be created while a plain file has its name, which makes the write
    // fail whatever rights the user has.
    QVERIFY(blocker.open(QIODevice::WriteOnly));  // a file where the folder should be
    blocker.close();
    EventLog log(log_path().toStdString());
    log.write("anything");
    QVERIFY(!log.last_error().empty());
    // Removed here because cleanup only clears a folder of that name; a file left behind would
    // block the log of any test that follows.
    QFile::remove(blocker.fileName());
  }
};

QTEST_GUILESS_MAIN(EventLogTest)
#include "tst_event_log.moc"
