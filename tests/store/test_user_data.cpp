// The stored record: default form, creation only when absent, locked read-modify-write, logout.
#include <QtTest>

#include <thread>

#include "lib/helpers/Helpers.h"
#include "support/TestStore.h"

namespace {
QString stored_text() { return TestStore::text(); }
// Stores raw text without going through the code under test, so a test can plant text that the
// program would never write itself.
void store_text(const QString& text) { TestStore::write_text(text); }
}  // namespace

// Qt Test runs each private slot as a test and takes the rows of a test from the slot with the
// same name plus _data. A new test therefore has to be declared among the slots to run at all.
class UserDataTest : public QObject {
  Q_OBJECT

 private:
  // One store is held for the whole run, so tests are kept apart by init(), not by a fresh store.
  TestStore store_;

 private slots:
  void initTestCase();
  void init();
  void firstRun_storesDefaultRecordInMemberOrder();
  void existingRecord_isLeftByteForByte_data();
  void existingRecord_isLeftByteForByte();
  void unparsableRecord_throwsAndStaysUnchanged_data();
  void unparsableRecord_throwsAndStaysUnchanged();
  void readModifyWrite_keepsOrderAndUnknownMembers();
  void nonAsciiName_roundTripsAsEscapes();
  void concurrentWriters_loseNoChange();
  void logout_keepsTheInstallation_data();
  void logout_keepsTheInstallation();
  void splitIps_data();
  void splitIps();
};

// A failure here makes Qt Test skip the tests, so none of them runs on a store that could not be
// set up.
void UserDataTest::initTestCase() { QVERIFY(store_.valid()); }

// Runs before each test and before each data row, so a test that needs a record has to store it
// itself.
void UserDataTest::init() { TestStore::remove(); }

void UserDataTest::firstRun_storesDefaultRecordInMemberOrder() {
  ensure_user_data();
  // The comparison is on text, so the order of the members and the spaces after colons and commas
  // are part of what is checked.
  const QString expected = QStringLiteral(R"({"user": {}, "ins": {}, "config": {"base_url": "%1", "ips": "", )"
                                          R"("last_date": "1990-01-01 01:01:01", "reset": "no"}})")
                               .arg(QString::fromStdString(default_base_url()));
  QCOMPARE(stored_text(), expected);
  // Searching backwards from position 0 can match only at the start, which makes this a prefix
  // test.
  QVERIFY(default_base_url().rfind("https://", 0) == 0);
  QVERIFY(default_base_url().back() == '/');
}

void UserDataTest::existingRecord_isLeftByteForByte_data() {
  QTest::addColumn<QString>("text");
  // The rows lack members or are no object at all: that a record exists decides, not its shape,
  // and nothing is filled in or reformatted.
  QTest::newRow("odd spacing") << R"({ "user":{"name":"A"},"ins" :{}, "config":{"ips":"1"} })";
  QTest::newRow("without reset")
      << R"({"user": {}, "ins": {}, "config": {"base_url": "https://x/", "ips": "", "last_date": "2024-01-01 00:00:00"}})";
  QTest::newRow("not an object") << "[1, 2]";
}

void UserDataTest::existingRecord_isLeftByteForByte() {
  QFETCH(QString, text);
  store_text(text);
  ensure_user_data();
  ensure_user_data("2024-05-01 10:00:00");
  QCOMPARE(stored_text(), text);
}

void UserDataTest::unparsableRecord_throwsAndStaysUnchanged_data() {
  QTest::addColumn<QString>("text");
  QTest::newRow("empty text") << "";
  QTest::newRow("not json") << "{user:";
}

void UserDataTest::unparsableRecord_throwsAndStaysUnchanged() {
  QFETCH(QString, text);
  store_text(text);
  try {
    ensure_user_data();
    QFAIL("a stored text that is not JSON must fail");
  } catch (const StoredRecordError& error) {
    QVERIFY(QString::fromUtf8(error.what()).contains("not valid JSON"));
    QVERIFY(QString::fromUtf8(error.what()).contains("Veltrane"));
  }
  QVERIFY_THROWS_EXCEPTION(StoredRecordError, read_user_data());
  // The callback has to stay uncalled, because there is no parsed record to hand to it.
  QVERIFY_THROWS_EXCEPTION(StoredRecordError, update_user_data([](Json&) { QFAIL("must not be called"); }));
  QCOMPARE(stored_text(), text);
}

void UserDataTest::readModifyWrite_keepsOrderAndUnknownMembers() {
  // The order is deliberately neither the default one nor alphabetical: "config" stands before
  // "user" and "z" before "a". A writer that sorted members, or dropped the unknown "extra", would
  // fail the comparison.
  store_text(R"({"config": {"reset": "no", "extra": 1.5, "ips": "a"}, "user": {"z": 1, "a": [true, null]}})");
  update_user_data([](Json& record) { record["config"]["ips"] = "b=c"; });
  QCOMPARE(stored_text(),
           QString(R"({"config": {"reset": "no", "extra": 1.5, "ips": "b=c"}, "user": {"z": 1, "a": [true, null]}})"));
}

void UserDataTest::nonAsciiName_roundTripsAsEscapes() {
  ensure_user_data();
  update_user_data([](Json& record) { record["user"]["name"] = "J\xc3\xb6rg \xe6\x9d\x8e"; });
  QVERIFY(stored_text().contains(R"("name": "J\u00f6rg \u674e")"));
  QCOMPARE(read_user_data()["user"]["name"].get<std::string>(), std::string("J\xc3\xb6rg \xe6\x9d\x8e"));
}

void UserDataTest::concurrentWriters_loseNoChange() {
  ensure_user_data();
  // Six threads make 40 updates each, 240 in all, and each thread raises only its own counter. All
  // counters share one record, so an update based on an outdated copy would write back another
  // thread's older count and leave it below 40.
  constexpr int kThreads = 6;
  constexpr int kWrites = 40;
  std::vector<std::thread> writers;
  for (int t = 0; t < kThreads; ++t) {
    writers.emplace_back([t] {
      for (int i = 0; i < kWrites; ++i) {
        update_user_data([t](Json& record) {
          Json& counter = record["user"]["writer_" + std::to_string(t)];
          // The first update finds no number and stores 1, so the 40th stores 40.
          counter = counter.is_number() ? counter.get<int>() + 1 : 1;
        });
      }
    });
  }
  // The record may be read only after every writer has ended, and destroying a thread that was not
  // joined would end the program.
  for (auto& writer : writers) writer.join();
  const Json record = read_user_data();
  for (int t = 0; t < kThreads; ++t) QCOMPARE(record["user"]["writer_" + std::to_string(t)].get<int>(), kWrites);
}

void UserDataTest::logout_keepsTheInstallation_data() {
  QTest::addColumn<QString>("config");
  QTest::addColumn<QString>("kept");
  // The second text lists only members expected to survive in the config. The date is absent
  // because the test derives it separately, and "reset" because it returns to its default.
  QTest::newRow("everything kept")
      << R"({"base_url": "https://other/", "ips": "127.0.0.1", "last_date": "2024-05-01 10:00:00", "reset": "yes", "comm_key": 5, "marks": {"t1": "2024-05-01 09:58:00"}})"
      << R"({"base_url": "https://other/", "ips": "127.0.0.1", "comm_key": 5, "marks": {"t1": "2024-05-01 09:58:00"}})";
  QTest::newRow("server and terminal list")
      << R"({"base_url": "https://other/", "ips": "t1", "last_date": "2024-05-01 10:00:00", "reset": "no"})"
      << R"({"base_url": "https://other/", "ips": "t1"})";
  // A member of the wrong kind counts as missing: the numeric address, the list of terminals, the
  // textual key and the array of marks all give way to the defaults. The date is a string, so it
  // is still kept.
  QTest::newRow("wrong kinds dropped")
      << R"({"base_url": 7, "ips": ["t1"], "last_date": "2024-05-01 10:00:00", "comm_key": "5", "marks": []})"
      << R"({})";
  QTest::newRow("no config") << R"(null)"
                             << R"({})";
}

// Logout forgets the operator, never the installation: an institution on its own server must be
// able to sign in again, with the terminals' key and without re-sending what was delivered.
void UserDataTest::logout_keepsTheInstallation() {
  QFETCH(QString, config);
  QFETCH(QString, kept);
  // The config is pasted in as text, so a row can also supply null. The filled "user" and "ins"
  // make it visible that logout empties them.
  store_text(QStringLiteral(R"({"user": {"name": "A"}, "ins": {"service_name": "S"}, "config": )") + config + "}");
  const Json given = Json::parse(config.toStdString());
  // The date carries over only when it is a string inside an object; the null config therefore
  // expects the default watermark.
  const std::string watermark = given.is_object() && given.contains("last_date") && given["last_date"].is_string()
                                    ? given["last_date"].get<std::string>()
                                    : std::string(kDefaultWatermark);
  QCOMPARE(reset_user_data_keeping_watermark(), watermark);
  Json expected = default_user_data(watermark);
  const Json kept_members = Json::parse(kept.toStdString());
  // Kept members overwrite the defaults or are added to them, so whatever a row does not list has
  // to equal the default record.
  for (const auto& [member, value] : kept_members.items()) expected["config"][member] = value;
  QCOMPARE(read_user_data(), expected);
}

void UserDataTest::splitIps_data() {
  QTest::addColumn<QString>("ips");
  QTest::addColumn<QStringList>("pieces");
  // Each "=" separates two pieces, so n signs give n + 1 pieces and empty ones stay: "a==b" has
  // two signs and gives "a", "" and "b". Empty text gives one empty piece, not an empty list.
  QTest::newRow("empty") << "" << QStringList{""};
  QTest::newRow("two") << "192.168.0.1=192.168.1.1" << QStringList{"192.168.0.1", "192.168.1.1"};
  QTest::newRow("untrimmed") << "192.168.0.1 = 192.168.1.1" << QStringList{"192.168.0.1 ", " 192.168.1.1"};
  QTest::newRow("trailing") << "a=" << QStringList{"a", ""};
  QTest::newRow("leading") << "=a" << QStringList{"", "a"};
  QTest::newRow("double") << "a==b" << QStringList{"a", "", "b"};
  QTest::newRow("duplicates") << "a=a" << QStringList{"a", "a"};
  QTest::newRow("line break kept") << "a\n=b" << QStringList{"a\n", "b"};
}

void UserDataTest::splitIps() {
  QFETCH(QString, ips);
  QFETCH(QStringList, pieces);
  QStringList got;
  for (const auto& piece : split_ips(ips.toStdString())) got << QString::fromStdString(piece);
  QCOMPARE(got, pieces);
}

// Runs the tests without a GUI application. The moc include below is needed because the Q_OBJECT
// class is defined in a .cpp file.
QTEST_GUILESS_MAIN(UserDataTest)
#include "test_user_data.moc"
