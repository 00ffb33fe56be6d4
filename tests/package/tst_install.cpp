// The client as it is installed: the files `cmake --install` lays out, the images found from any
// working folder, and the Debian package's dependencies, installation and removal.
#include <QtTest>

#include <QProcess>
#include <QTemporaryDir>

#include <unistd.h>

namespace {

// A status of -1 means there is no exit code: the program did not start, did not finish in time or
// crashed. It is the initial value, so the early returns in run() need not set it.
struct Run {
  int status = -1;
  QString output;  // stdout
  QString errors;  // stderr
  QString all() const { return output + errors; }
};

// Runs a program to its end and collects what it wrote. The default folder "/" keeps a program
// from finding files through the folder the test was started in; the default limit is five
// minutes. On a failed start or a timeout, `errors` holds a message of this function in place of
// the program's own output.
Run run(const QString& program, const QStringList& arguments, const QString& folder = "/", int timeout_ms = 300000) {
  QProcess process;
  process.setWorkingDirectory(folder);
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // Lets the client start on a machine without a display. The next setting keeps the package tools
  // from stopping to ask questions.
  env.insert("QT_QPA_PLATFORM", "offscreen");
  env.insert("DEBIAN_FRONTEND", "noninteractive");
  process.setProcessEnvironment(env);
  process.start(program, arguments);
  Run result;
  if (!process.waitForStarted(10000)) {
    result.errors = program + ": " + process.errorString();
    return result;
  }
  if (!process.waitForFinished(timeout_ms)) {
    // A killed process still has to be waited for, or QProcess would be destroyed while it is
    // running.
    process.kill();
    process.waitForFinished(5000);
    result.errors = program + ": did not finish";
    return result;
  }
  result.output = QString::fromLocal8Bit(process.readAllStandardOutput());
  result.errors = QString::fromLocal8Bit(process.readAllStandardError());
  // After a crash exitCode() means nothing, so it is replaced by -1 and cannot pass for a success.
  result.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  return result;
}

QString env(const char* name) { return qEnvironmentVariable(name); }

// Paths relative to the install prefix, without a leading slash: one test looks for them under a
// temporary folder and the package test under "/usr/". A file added to the installation is covered
// by both once it is listed here.
const QStringList kInstalledFiles = {
    "bin/zorvik",
    "bin/zorvik-probe",
    "bin/zorvik-seed-settings",
    "share/zorvik/assets/common/icon.ico",
    "share/zorvik/assets/common/logo.jpg",
    "share/applications/zorvik.desktop",
    "share/icons/hicolor/16x16/apps/zorvik.png",
    "share/icons/hicolor/32x32/apps/zorvik.png",
    "share/icons/hicolor/48x48/apps/zorvik.png",
    "share/icons/hicolor/64x64/apps/zorvik.png",
    "share/icons/hicolor/128x128/apps/zorvik.png",
    "share/icons/hicolor/256x256/apps/zorvik.png",
};

// What `zorvik --print-assets` says when it finds both images under `data`.
QString assets_found_in(const QString& data) {
  return "icon: " + data + "/assets/common/icon.ico\nlogo: " + data + "/assets/common/logo.jpg\nlogin logo: shown\n";
}

// The package that owns `path`, under its own name or under the /usr it may be merged into.
QString owner_of(const QString& path) {
  if (path.isEmpty()) return {};  // "dpkg -S ''" would match every package
  // The package database knows a file by the path it was packaged with, which may differ from the
  // one the loader reports. So the path is tried as given, then below /usr, then with its symbolic
  // links resolved.
  for (const QString& name : {path, "/usr" + path, QFileInfo(path).canonicalFilePath()}) {
    const Run owner = run("dpkg", {"-S", name});
    // The output looks like "libc6:amd64: /lib/...", so the part before the first colon is the
    // package name without its architecture.
    if (owner.status == 0) return owner.output.section(':', 0, 0).trimmed();
  }
  return {};
}

// The Debian packages holding the shared libraries `binary` names as NEEDED, or the names
// themselves where no package holds them.
QStringList packages_of_linked_libraries(const QString& binary) {
  // Two tools are needed. ldd tells which file a library name resolves to but also lists the
  // libraries of libraries; readelf lists just the names the binary itself asks for. This map
  // joins the two.
  QMap<QString, QString> paths;  // soname -> file
  for (const QString& line : run("ldd", {binary}).output.split('\n')) {
    const QStringList parts = line.simplified().split(' ');
    // A line such as "libz.so.1 => /lib/libz.so.1 (0x...)" splits into name, arrow, path and
    // address, giving libz.so.1 -> /lib/libz.so.1.
    if (parts.size() >= 3 && parts[1] == "=>") paths[parts[0]] = parts[2];
    // The dynamic loader is listed by its path alone.
    else if (parts.size() >= 1 && parts[0].startsWith('/')) paths[QFileInfo(parts[0]).fileName()] = parts[0];
  }
  QStringList packages;
  static const QRegularExpression needed(R"(\(NEEDED\).*\[(.+)\])");
  for (const QString& line : run("readelf", {"-d", binary}).output.split('\n')) {
    const auto match = needed.match(line);
    if (!match.hasMatch()) continue;
    // A name that ldd did not resolve yields an empty path and so no owner. The library name is
    // then listed itself and shows up in the caller's failure message.
    const QString owner = owner_of(paths.value(match.captured(1)));
    packages << (owner.isEmpty() ? match.captured(1) : owner);
  }
  // One package often holds several of the libraries.
  packages.removeDuplicates();
  return packages;
}

// Removes the package this test installed, at the latest when it goes out of scope.
class Removal {
 public:
  Removal() = default;
  // A copy would uninstall the package a first time when it went out of scope, in the middle of
  // the checks.
  Removal(const Removal&) = delete;
  Removal& operator=(const Removal&) = delete;
  ~Removal() { remove(); }
  bool remove() {
    if (done_) return true;
    // Set before apt-get runs, so the destructor does nothing after an explicit call, even one
    // that failed. The result of that first call is therefore the one to check.
    done_ = true;
    const Run removal = run("apt-get", {"remove", "-y", "-o", "DPkg::Lock::Timeout=120", "zorvik"});
    if (removal.status != 0) qWarning("%s", qPrintable(removal.all()));
    return removal.status == 0;
  }

 private:
  bool done_ = false;
};

}  // namespace

// The tests do not depend on one another: each makes its own temporary folder and runs the real
// tools through run(). The paths to the build, the source and the tools come from environment
// variables. The first two stay inside their folder, while the last changes the system and so has
// to be asked for.
class InstallTest : public QObject {
  Q_OBJECT

 private slots:
  void installedTree_holdsTheProgramsImagesEntryAndIcons() {
    QTemporaryDir prefix;
    const Run install = run(env("ZORVIK_CMAKE"), {"--install", env("ZORVIK_BUILD_DIR"), "--prefix", prefix.path()});
    QVERIFY2(install.status == 0, qPrintable(install.all()));
    for (const QString& file : kInstalledFiles) QVERIFY2(QFile::exists(prefix.filePath(file)), qPrintable(file));
    QVERIFY(QFileInfo(prefix.filePath("bin/zorvik")).isExecutable());
    const Run valid = run("desktop-file-validate", {prefix.filePath("share/applications/zorvik.desktop")});
    // Silence is required besides the exit code, because the validator can print remarks about an
    // entry it still accepts.
    QVERIFY2(valid.status == 0 && valid.all().isEmpty(), qPrintable(valid.all()));
  }

  void installedClient_findsItsImagesFromAnyFolder_checkoutFirst() {
    QTemporaryDir prefix;
    QVERIFY(run(env("ZORVIK_CMAKE"), {"--install", env("ZORVIK_BUILD_DIR"), "--prefix", prefix.path()}).status == 0);
    const QString zorvik = prefix.filePath("bin/zorvik");

    const Run from_root = run(zorvik, {"--print-assets"}, "/");
    QCOMPARE(from_root.output, assets_found_in(prefix.filePath("share/zorvik")));
    QCOMPARE(from_root.status, 0);

    // The same installed binary, started in the source folder, must prefer the images there over
    // the installed ones.
    const Run from_checkout = run(zorvik, {"--print-assets"}, env("ZORVIK_SOURCE_DIR"));
    QCOMPARE(from_checkout.output, assets_found_in(env("ZORVIK_SOURCE_DIR")));

    // With the installed images gone and "/" as the folder, neither place has them. The client
    // must say so and exit with 1.
    QVERIFY(QDir(prefix.filePath("share/zorvik")).removeRecursively());
    const Run without = run(zorvik, {"--print-assets"}, "/");
    QCOMPARE(without.output, QString("icon: (not found)\nlogo: (not found)\nlogin logo: missing\n"));
    QCOMPARE(without.status, 1);
  }

  void debianPackage_installsRunsFromAnyFolderAndRemoves() {
    // The conditions for skipping come before anything is built or installed, so a skipped run
    // leaves the system untouched.
    if (env("ZORVIK_PACKAGE_TEST") != "1") QSKIP("ZORVIK_PACKAGE_TEST=1 is not set (it installs into /usr)");
    if (::geteuid() != 0) QSKIP("installing a package needs root");
    // A package that was there before must not be tested over, since Removal would uninstall it at
    // the end. One that was removed but left its configuration reports another status and does not
    // cause a skip.
    if (run("dpkg-query", {"-W", "-f=${Status}", "zorvik"}).output.contains("install ok installed")) {
      QSKIP("a zorvik package is installed on this machine already; it is left alone");
    }
    QTemporaryDir out;
    const Run pack = run(env("ZORVIK_CPACK"),
                         {"-G", "DEB", "--config", env("ZORVIK_BUILD_DIR") + "/CPackConfig.cmake", "-B", out.path()},
                         env("ZORVIK_BUILD_DIR"));
    QVERIFY2(pack.status == 0, qPrintable(pack.all()));
    // The wildcard stands for the architecture. The output folder is new, so exactly one match is
    // expected.
    const QStringList debs = QDir(out.path()).entryList({"zorvik_" + env("ZORVIK_PACKAGE_VERSION") + "_*.deb"});
    QCOMPARE(debs.size(), 1);
    const QString deb = out.filePath(debs[0]);

    // Every package behind a library the client links, and ping, are dependencies.
    const Run depends = run("dpkg-deb", {"-f", deb, "Depends"});
    QVERIFY(depends.status == 0);
    QStringList needed = packages_of_linked_libraries(env("ZORVIK_BUILD_DIR") + "/bin/zorvik");
    // Guards the loop below: if ldd or readelf gave nothing, the list would be empty and the loop
    // would pass without checking a single library.
    QVERIFY2(needed.contains("libqt6widgets6") && needed.contains("libqt6network6") && needed.size() >= 6,
             qPrintable(needed.join(' ')));
    needed << "iputils-ping";
    for (const QString& package : needed) {
      // The name must begin the list or follow a comma, and end at a space, a comma or the end, so
      // "libc6" is not found inside "libc6-dev". Escaping matters for names such as libstdc++6,
      // where "+" has a meaning in the pattern.
      QVERIFY2(QRegularExpression("(^|, )" + QRegularExpression::escape(package) + "( |,|$)")
                   .match(depends.output.trimmed())
                   .hasMatch(),
               qPrintable(package + " missing from: " + depends.output));
    }

    {
      // Whatever the checks find, the package goes again.
      Removal removal;
      // A failed check returns from the function at once, so `removal` exists before this step and
      // cleans up even after an installation that broke off halfway.
      const Run install = run("apt-get", {"install", "-y", "-o", "DPkg::Lock::Timeout=120", deb});
      QVERIFY2(install.status == 0, qPrintable(install.all()));
      for (const QString& file : kInstalledFiles) QVERIFY2(QFile::exists("/usr/" + file), qPrintable(file));
      const Run shown = run("/usr/bin/zorvik", {"--print-assets"}, "/");
      QCOMPARE(shown.output, assets_found_in("/usr/share/zorvik"));
      QCOMPARE(shown.status, 0);
      const Run probe = run("/usr/bin/zorvik-probe", {}, "/");
      // Without arguments the probe prints its usage to stderr, which is enough to show that the
      // installed program starts.
      QVERIFY2(probe.errors.startsWith("usage: "), qPrintable(probe.all()));
      // Called explicitly so that a failed removal fails the test; the destructor can do no more
      // than print a warning.
      QVERIFY(removal.remove());
    }
    QVERIFY(!QFile::exists("/usr/bin/zorvik"));
    QVERIFY(!QFile::exists("/usr/share/zorvik/assets/common/logo.jpg"));
    QVERIFY(!QFile::exists("/usr/share/applications/zorvik.desktop"));
  }
};

// The client runs as a separate process, so this test needs no GUI application of its own.
QTEST_GUILESS_MAIN(InstallTest)
#include "tst_install.moc"
