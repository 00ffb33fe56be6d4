// The folders the client makes for its settings, its punch journal and its event log: each one
// missing on the way is made for its owner alone (0700), one that was there keeps its mode, and
// the first that cannot be made is named. Runs under umask 022, so that the default would be
// 0755.
#include <QtTest>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>

#include "platform/files/OwnerOnly.h"

namespace {

int mode_of(const QString& path) {
  struct stat info {};
  if (::stat(QFile::encodeName(path).constData(), &info) != 0) return -1;
  return static_cast<int>(info.st_mode & 07777);
}

QString octal(int mode) { return mode < 0 ? QStringLiteral("missing") : QString::number(mode, 8); }

}  // namespace

class OwnerOnlyFoldersTest : public QObject {
  Q_OBJECT

  mode_t umask_before_ = 0;

 private slots:
  void initTestCase() { umask_before_ = ::umask(022); }
  void cleanupTestCase() { ::umask(umask_before_); }

  void missingFolders_areMadeForTheirOwner_data() {
    QTest::addColumn<QStringList>("there");    // folders made beforehand, 0755
    QTest::addColumn<QString>("fileThere");    // a plain file made beforehand ("": none)
    QTest::addColumn<QString>("folder");       // asked for
    QTest::addColumn<QString>("failed");       // the folder named as not made ("": none)
    QTest::addColumn<QStringList>("made");     // 0700 afterwards
    QTest::addColumn<QStringList>("notMade");  // missing afterwards
    QTest::newRow("three missing") << QStringList() << ""
                                   << "a/b/c"
                                   << "" << QStringList{"a", "a/b", "a/b/c"} << QStringList();
    QTest::newRow("the last one missing") << QStringList{"a", "a/b"} << ""
                                          << "a/b/c"
                                          << "" << QStringList{"a/b/c"} << QStringList();
    QTest::newRow("all there") << QStringList{"a", "a/b"} << ""
                               << "a/b"
                               << "" << QStringList() << QStringList();
    QTest::newRow("a path with dots") << QStringList{"a"} << ""
                                      << "a/x/../b/./c"
                                      << "" << QStringList{"a/b", "a/b/c"} << QStringList{"a/x"};
    QTest::newRow("a file in the way") << QStringList{"a"} << "a/f"
                                       << "a/f/b/c"
                                       << "a/f/b" << QStringList() << QStringList{"a/f/b", "a/f/b/c"};
  }
  void missingFolders_areMadeForTheirOwner() {
    QFETCH(QStringList, there);
    QFETCH(QString, fileThere);
    QFETCH(QString, folder);
    QFETCH(QString, failed);
    QFETCH(QStringList, made);
    QFETCH(QStringList, notMade);
    QTemporaryDir base;
    QVERIFY(base.isValid());
    const QDir root(base.path());
    QVERIFY(::chmod(QFile::encodeName(base.path()).constData(), 0755) == 0);
    for (const QString& existing : there) {
      QVERIFY(root.mkdir(existing));
      QVERIFY(::chmod(QFile::encodeName(root.filePath(existing)).constData(), 0755) == 0);
    }
    if (!fileThere.isEmpty()) {
      QFile file(root.filePath(fileThere));
      QVERIFY(file.open(QIODevice::WriteOnly));
    }

    const QString not_made = files::create_owner_only_folders(root.filePath(folder));

    QCOMPARE(not_made, failed.isEmpty() ? QString() : root.filePath(failed));
    for (const QString& path : made) QCOMPARE(octal(mode_of(root.filePath(path))), octal(0700));
    for (const QString& path : there) QCOMPARE(octal(mode_of(root.filePath(path))), octal(0755));
    for (const QString& path : notMade) QCOMPARE(octal(mode_of(root.filePath(path))), octal(-1));
    QCOMPARE(octal(mode_of(base.path())), octal(0755));
  }
};

QTEST_GUILESS_MAIN(OwnerOnlyFoldersTest)
#include "tst_owner_only_folders.moc"
