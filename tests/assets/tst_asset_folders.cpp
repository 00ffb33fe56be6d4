// find_asset over the folders of a checkout and of an installed client.
#include <QtTest>

#include <QTemporaryDir>

#include "lib/core/AssetFolders.h"

namespace {

// Creates the parent folders first, because opening a QFile for writing does not make them. A
// failed QVERIFY here records the failure but leaves this helper only, not the test that called
// it.
void make_file(const QString& path) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly));
  file.write("x");
}

}  // namespace

class AssetFoldersTest : public QObject {
  Q_OBJECT

 private slots:
  void folders_workingDirectoryFirst_thenTheProgramsFolder_thenTheDataFolderBesideIt() {
    const QStringList folders = asset_folders();
    QCOMPARE(folders.size(), 3);
    QCOMPARE(folders[0], QDir::currentPath());
    QCOMPARE(folders[1], QCoreApplication::applicationDirPath());
    // Both sides are cleaned because the data folder may be given with its ".." still in it.
    QCOMPARE(QDir::cleanPath(folders[2]), QDir::cleanPath(QCoreApplication::applicationDirPath() + "/../share/zorvik"));
  }

  // Each row says which of the two folders holds the file and which one must be found; "both" is
  // the row that proves the order.
  void firstFolderHoldingTheFileWins_data() {
    QTest::addColumn<bool>("in_checkout");
    QTest::addColumn<bool>("installed");
    QTest::addColumn<QString>("found");  // "checkout", "installed" or ""
    QTest::newRow("both") << true << true << "checkout";
    QTest::newRow("checkout only") << true << false << "checkout";
    QTest::newRow("installed only") << false << true << "installed";
    QTest::newRow("neither") << false << false << "";
  }
  void firstFolderHoldingTheFileWins() {
    QFETCH(bool, in_checkout);
    QFETCH(bool, installed);
    QFETCH(QString, found);
    QTemporaryDir dir;
    const QString checkout = dir.filePath("checkout");
    const QString data = dir.filePath("prefix/share/zorvik");
    // Both folders exist in every row, so "neither" tests a missing file and not a missing folder.
    QDir().mkpath(checkout);
    QDir().mkpath(data);
    if (in_checkout) make_file(checkout + "/assets/common/logo.jpg");
    if (installed) make_file(data + "/assets/common/logo.jpg");
    // A folder of that name is no file.
    QDir().mkpath(checkout + "/assets/common/icon.ico");

    // The second folder is passed with "bin/.." although prefix/bin is not created, while the
    // expected path has neither part. The result must therefore come back cleaned.
    const QString result = find_asset("assets/common/logo.jpg", {checkout, dir.filePath("prefix/bin/../share/zorvik")});
    const QString expected = found.isEmpty() ? QString()
                                             : (found == "checkout" ? checkout : data) + "/assets/common/logo.jpg";
    QCOMPARE(result, expected);
    QCOMPARE(find_asset("assets/common/icon.ico", {checkout}), QString());
  }
};

// Creates a QCoreApplication without a GUI, which applicationDirPath() needs.
QTEST_GUILESS_MAIN(AssetFoldersTest)
#include "tst_asset_folders.moc"
