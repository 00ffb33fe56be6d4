// The stored record holds what the service returned at sign-in: after every write the settings
// file is its owner's alone (0600), and the folders the client makes for it are too (0700). A
// folder that was there before keeps its mode. Runs under umask 022, so that the defaults would
// be 0644 and 0755.
#include <QtTest>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>

#include "lib/helpers/Helpers.h"

namespace {

enum class Write { first_record, read_modify_write, logout };

int mode_of(const QString& path) {
  struct stat info {};
  if (::stat(QFile::encodeName(path).constData(), &info) != 0) return -1;
  return static_cast<int>(info.st_mode & 07777);
}

QString octal(int mode) { return QString::number(mode, 8); }

// Makes `path` the folder of the per-user settings.
void keep_settings_in(const QString& path) { QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, path); }

QString store_file() { return settings_location(); }
QString store_folder() { return QFileInfo(store_file()).absolutePath(); }

// A record written the way any other program would: default modes.
void write_record_as_others_do(const QString& text) {
  QSettings settings(QSettings::NativeFormat, QSettings::UserScope, kOrganisation, kApplication);
  settings.setValue(kUserDataKey, text);
  settings.sync();
}

void run(Write write) {
  switch (write) {
    case Write::first_record: ensure_user_data(); break;
    case Write::read_modify_write: update_user_data([](Json& record) { record["user"]["token"] = "secret"; }); break;
    case Write::logout: reset_user_data_keeping_watermark(); break;
  }
}

}  // namespace

class StoreModesTest : public QObject {
  Q_OBJECT

  mode_t umask_before_ = 0;

 private slots:
  void initTestCase() { umask_before_ = ::umask(022); }
  void cleanupTestCase() { ::umask(umask_before_); }

  void everyWrite_leavesTheFileOwnerOnly_data() {
    QTest::addColumn<int>("write");
    QTest::addColumn<int>("mode_before");  // -1: no file yet
    QTest::newRow("first record, new file") << int(Write::first_record) << -1;
    QTest::newRow("read-modify-write over 0644") << int(Write::read_modify_write) << 0644;
    QTest::newRow("read-modify-write over 0666") << int(Write::read_modify_write) << 0666;
    QTest::newRow("read-modify-write over 0600") << int(Write::read_modify_write) << 0600;
    QTest::newRow("logout over 0644") << int(Write::logout) << 0644;
  }
  void everyWrite_leavesTheFileOwnerOnly() {
    QFETCH(int, write);
    QFETCH(int, mode_before);
    QTemporaryDir home;
    keep_settings_in(home.path());
    if (mode_before >= 0) {
      write_record_as_others_do(QString::fromStdString(jsontext::compact(default_user_data())));
      QVERIFY(QFile::exists(store_file()));
      QVERIFY(::chmod(QFile::encodeName(store_file()).constData(), static_cast<mode_t>(mode_before)) == 0);
    }
    run(Write(write));
    QCOMPARE(octal(mode_of(store_file())), octal(0600));
    QVERIFY(read_user_data().is_object());
  }

  void foldersTheClientCreates_areOwnerOnly() {
    QTemporaryDir home;
    QVERIFY(::chmod(QFile::encodeName(home.path()).constData(), 0755) == 0);
    keep_settings_in(home.filePath("config/deeper"));
    ensure_user_data();
    QCOMPARE(store_folder(), home.filePath("config/deeper/Company"));
    for (const char* made : {"config", "config/deeper", "config/deeper/Company"}) {
      QCOMPARE(octal(mode_of(home.filePath(made))), octal(0700));
    }
    QCOMPARE(octal(mode_of(home.path())), octal(0755));  // there before: left as it was
    QCOMPARE(octal(mode_of(store_file())), octal(0600));
  }

  void folderThatWasThere_keepsItsMode() {
    QTemporaryDir home;
    keep_settings_in(home.path());
    QVERIFY(QDir(home.path()).mkdir("Company"));
    QVERIFY(::chmod(QFile::encodeName(home.filePath("Company")).constData(), 0755) == 0);
    ensure_user_data();
    update_user_data([](Json& record) { record["user"]["token"] = "secret"; });
    QCOMPARE(octal(mode_of(home.filePath("Company"))), octal(0755));
    QCOMPARE(octal(mode_of(store_file())), octal(0600));
  }
};

QTEST_GUILESS_MAIN(StoreModesTest)
#include "test_store_modes.moc"
