// The autostart entry in $XDG_CONFIG_HOME/autostart and the choice in config.autostart, both in
// the temporary folder of the test's store.
#include <QtTest>

#include "lib/core/StartWithComputer.h"
#include "lib/helpers/Helpers.h"
#include "platform/autostart/Autostart.h"
#include "platform/autostart/DesktopExec.h"
#include "support/TestStore.h"

using jsontext::Json;

namespace {

// Built from the store's folder and not asked of autostart, so that entry_location() can be
// compared with it.
QString entry_file(const TestStore& store) { return store.path() + "/autostart/zorvik.desktop"; }

// A file that is missing or cannot be opened reads as empty text, which makes a later check for a
// line fail.
QString file_text(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

void write_file(const QString& path, const QByteArray& text) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(text);
}

// "yes", "no", or "" when absent.
QString stored_choice() {
  const Json config = read_user_data()["config"];
  return config.contains("autostart") ? QString::fromStdString(config["autostart"].get<std::string>()) : QString();
}

// An empty choice removes the key, which is the state "never chosen"; it is not stored as an empty
// text.
void store_choice(const QString& choice) {
  update_user_data([&](Json& record) {
    if (choice.isEmpty()) record["config"].erase("autostart");
    else record["config"]["autostart"] = choice.toStdString();
  });
}

}  // namespace

class AutostartTest : public QObject {
  Q_OBJECT

  std::unique_ptr<TestStore> store_;

 private slots:
  // Runs before each test and before each row of a data-driven one, so no entry or choice carries
  // over between them.
  void init() {
    store_ = std::make_unique<TestStore>();
    ensure_user_data();
  }
  // Ends the old store before init makes the next. Assigning over it in init would construct the
  // new store while the old one still existed.
  void cleanup() { store_.reset(); }

  // The expected texts pass through two layers of escaping: the quoting of an Exec argument, then
  // the escaping of backslashes in a desktop entry's string. A double quote thus becomes backslash
  // and quote in the first, and two backslashes and a quote in the file.
  void execLine_quotesWhatTheDesktopWouldSplitOrExpand_data() {
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("exec");
    QTest::newRow("plain") << "/usr/bin/zorvik"
                           << "/usr/bin/zorvik";
    QTest::newRow("space") << "/opt/my apps/zorvik"
                           << "\"/opt/my apps/zorvik\"";
    QTest::newRow("double quote") << "/opt/a\"b/zorvik"
                                  << "\"/opt/a\\\\\"b/zorvik\"";
    QTest::newRow("dollar") << "/opt/$HOME/zorvik"
                            << "\"/opt/\\\\$HOME/zorvik\"";
    QTest::newRow("backtick") << "/opt/a`b/zorvik"
                              << "\"/opt/a\\\\`b/zorvik\"";
    // One backslash becomes two by quoting and four by the entry's own escaping; the C++ literal
    // doubles them once more to eight.
    QTest::newRow("backslash") << "/opt/a\\b/zorvik"
                               << "\"/opt/a\\\\\\\\b/zorvik\"";
    // A percent sign begins a field code in Exec, so it is doubled, but it does not by itself call
    // for quotes.
    QTest::newRow("percent") << "/opt/100%/zorvik"
                             << "/opt/100%%/zorvik";
    // A single quote needs the surrounding double quotes but no backslash inside them.
    QTest::newRow("single quote") << "/opt/it's/zorvik"
                                  << "\"/opt/it's/zorvik\"";
  }
  void execLine_quotesWhatTheDesktopWouldSplitOrExpand() {
    QFETCH(QString, program);
    QFETCH(QString, exec);
    QCOMPARE(autostart::desktop_exec(program), exec);
  }

  void turnOn_writesTheEntryForTheProgram_turnOffRemovesIt() {
    // Starts from off, so that the later checks show the effect of turn_on and not a leftover
    // entry.
    QVERIFY(!autostart::is_on());
    QCOMPARE(autostart::entry_location(), entry_file(*store_));
    autostart::turn_on("/opt/my apps/zorvik");
    QVERIFY(autostart::is_on());
    const QString text = file_text(entry_file(*store_));
    // The group header must be the first line, since the keys below belong to it.
    QVERIFY2(text.startsWith("[Desktop Entry]\n"), qPrintable(text));
    for (const char* line :
         {"Type=Application\n", "Name=Zorvik\n", "Exec=\"/opt/my apps/zorvik\" --background\n", "Icon=zorvik\n"}) {
      QVERIFY2(text.contains(line), qPrintable(text));
    }
    autostart::turn_on("/usr/bin/zorvik");  // replaces the older entry
    QVERIFY(file_text(entry_file(*store_)).contains("Exec=/usr/bin/zorvik --background\n"));
    autostart::turn_off();
    QVERIFY(!QFile::exists(entry_file(*store_)));
    QVERIFY(!autostart::is_on());
    autostart::turn_off();  // nothing there: nothing to do
  }

  // The entry file is present in both rows, so is_on() has to read its content and not just look
  // for the file.
  void entrySwitchedOffByTheDesktop_isOff_data() {
    QTest::addColumn<QByteArray>("line");
    QTest::newRow("hidden") << QByteArray("Hidden=true");
    QTest::newRow("gnome switch") << QByteArray("X-GNOME-Autostart-enabled=false");
  }
  void entrySwitchedOffByTheDesktop_isOff() {
    QFETCH(QByteArray, line);
    write_file(entry_file(*store_), "[Desktop Entry]\nType=Application\nExec=zorvik\n" + line + "\n");
    QVERIFY(!autostart::is_on());
  }

  void withoutXdgConfigHome_theEntryIsInTheHomeConfig() {
    const QByteArray home = qgetenv("HOME");
    qunsetenv("XDG_CONFIG_HOME");
    qputenv("HOME", QFile::encodeName(store_->path()));
    const QString location = autostart::entry_location();
    // HOME is put back before the comparison, because a failed QCOMPARE returns at once and would
    // leave the changed value to the tests that follow.
    qputenv("HOME", home);
    QCOMPARE(location, store_->path() + "/.config/autostart/zorvik.desktop");
  }

  // The stored choice decides, not the entry: with nothing stored the sign-in writes the entry and
  // stores "yes", and with "no" it does neither.
  void firstSignIn_turnsItOn_unlessAChoiceIsStored_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("after");
    QTest::addColumn<bool>("entry");
    QTest::newRow("never chosen") << ""
                                  << "yes" << true;
    QTest::newRow("turned off") << "no"
                                << "no" << false;
    // An entry the user removed by other means stays removed: "yes" is already stored, so the
    // sign-in does not write it again.
    QTest::newRow("turned on, entry removed since") << "yes"
                                                    << "yes" << false;
  }
  void firstSignIn_turnsItOn_unlessAChoiceIsStored() {
    QFETCH(QString, stored);
    QFETCH(QString, after);
    QFETCH(bool, entry);
    store_choice(stored);
    QCOMPARE(start_with_computer_after_sign_in(), QString());
    QCOMPARE(stored_choice(), after);
    QCOMPARE(autostart::is_on(), entry);
    // The entry must start the running program, here the test's own executable, so the expected
    // path is taken from the application.
    if (entry)
      QVERIFY(file_text(entry_file(*store_))
                  .contains("Exec=" + QCoreApplication::applicationFilePath() + " --background\n"));
  }

  void entryThatCannotBeWritten_storesNothing() {
    // A plain file in the folder's place makes creating the entry fail whatever rights the test
    // runs with, which a write-protected folder would not do for a privileged user.
    write_file(store_->path() + "/autostart", "a file where the folder should be");
    // The sign-in path reports the failure as text, while the switch below throws. In both cases
    // the choice stays absent, so a later sign-in can try again.
    QVERIFY(!start_with_computer_after_sign_in().isEmpty());
    QCOMPARE(stored_choice(), QString());
    QVERIFY_THROWS_EXCEPTION(autostart::AutostartError, choose_start_with_computer(true));
    QCOMPARE(stored_choice(), QString());
  }

  void switch_writesOrRemovesTheEntry_andStoresTheChoice() {
    choose_start_with_computer(true);
    QVERIFY(autostart::is_on());
    QCOMPARE(stored_choice(), "yes");
    choose_start_with_computer(false);
    QVERIFY(!autostart::is_on());
    QCOMPARE(stored_choice(), "no");
    // Ties the stored text "no" to the value the program reads from it.
    QCOMPARE(autostart_choice(read_user_data()), AutostartChoice::Off);
  }

  void unreadableRecord_leavesTheEntryAsItWas() {
    autostart::turn_on("/usr/bin/zorvik");
    // With the record unreadable the choice cannot be stored, so the entry must not change either;
    // otherwise the two would disagree.
    TestStore::write_text("{broken");
    QVERIFY_THROWS_EXCEPTION(StoredRecordError, choose_start_with_computer(false));
    QVERIFY(autostart::is_on());
    QVERIFY_THROWS_EXCEPTION(StoredRecordError, choose_start_with_computer(true));
    // Turning on would have written the test program's path, so finding the older path shows that
    // the entry was not rewritten.
    QVERIFY(file_text(entry_file(*store_)).contains("Exec=/usr/bin/zorvik --background\n"));
  }

  void choice_readsOnlyYesOrNo_data() {
    QTest::addColumn<QString>("record");
    QTest::addColumn<int>("choice");
    QTest::newRow("absent") << R"({"config": {}})" << int(AutostartChoice::Unset);
    QTest::newRow("yes") << R"({"config": {"autostart": "yes"}})" << int(AutostartChoice::On);
    QTest::newRow("no") << R"({"config": {"autostart": "no"}})" << int(AutostartChoice::Off);
    QTest::newRow("other text") << R"({"config": {"autostart": "maybe"}})" << int(AutostartChoice::Unset);
    // A boolean true does not count as "yes", and reading it must give Unset instead of throwing.
    QTest::newRow("not a text") << R"({"config": {"autostart": true}})" << int(AutostartChoice::Unset);
    QTest::newRow("no config") << R"({})" << int(AutostartChoice::Unset);
  }
  void choice_readsOnlyYesOrNo() {
    QFETCH(QString, record);
    QFETCH(int, choice);
    QCOMPARE(int(autostart_choice(jsontext::parse(record.toStdString()))), choice);
  }

  void logout_keepsTheChoice_defaultRecordHasNone() {
    QVERIFY(!default_user_data()["config"].contains("autostart"));
    choose_start_with_computer(false);
    reset_user_data_keeping_watermark();
    QCOMPARE(stored_choice(), "no");
    // The whole record is compared with the default plus the choice, so the test also fails if the
    // reset leaves anything else behind.
    Json expected = default_user_data();
    expected["config"]["autostart"] = "no";
    QCOMPARE(read_user_data(), expected);
  }
};

// The QCoreApplication made here supplies applicationFilePath(), which the sign-in test compares
// with the entry.
QTEST_GUILESS_MAIN(AutostartTest)
#include "tst_autostart.moc"
