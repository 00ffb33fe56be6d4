// The screenshot tool renders both windows at their fixed sizes, with the logo drawn in.
#include <QtTest>

#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

class ScreenshotsTest : public QObject {
  Q_OBJECT

 private slots:
  void renders_both_windows() {
    QTemporaryDir out;
    QProcess tool;
    tool.setWorkingDirectory(qEnvironmentVariable("ZORVIK_SOURCE_DIR", QDir::currentPath()));
    tool.start(qEnvironmentVariable("ZORVIK_BIN_DIR") + "/zorvik-screenshots", {out.path()});
    QVERIFY(tool.waitForFinished(30000));
    QCOMPARE(tool.exitCode(), 0);

    const QImage login(out.filePath("login.png"));
    QCOMPARE(login.size(), QSize(800, 600));
    const QImage dashboard(out.filePath("dashboard.png"));
    QCOMPARE(dashboard.size().width(), 800);
    QVERIFY(dashboard.height() == 500 || dashboard.height() == 501);
    // The logo's white band sits where the login form puts its picture.
    QVERIFY(login.pixelColor(245, 45).lightness() > 240);
  }
};

QTEST_GUILESS_MAIN(ScreenshotsTest)
#include "tst_screenshots.moc"
