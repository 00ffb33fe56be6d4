// What each reader of the stored record makes of a member that is there, missing, or of another kind.
#include <QtTest>

#include "lib/core/StoredRecord.h"
#include "lib/zklib/ZkLib.h"

using jsontext::Json;

namespace {

Json record_with(const char* member, const Json& value) {
  Json record = Json::object();
  record["user"] = Json::object({{"name", "Operator"}});
  record["ins"] = Json::object({{"service_name", "S"}});
  record["config"] = Json::object({{"base_url", "https://a.example/"},
                                   {"ips", "127.0.0.2"},
                                   {"last_date", "2024-03-05 08:00:00"},
                                   {"reset", "yes"},
                                   {"comm_key", 4711},
                                   {"marks", Json::object({{"127.0.0.2", "2024-03-05 09:00:00"}})}});
  if (value.is_discarded()) record["config"].erase(member);
  else record["config"][member] = value;
  return record;
}

const Json kMissing = Json(Json::value_t::discarded);

// Every tolerant reading of the record, as one text.
QString readings(const Json& record) {
  const StoredRecord stored(record);
  QStringList marks;
  for (const auto& [address, mark] : stored.marks()) {
    const auto* time = std::get_if<TimeMark>(&mark);
    const auto* position = std::get_if<LogMark>(&mark);
    marks << QString::fromStdString(address + "@" +
                                    (time ? time->time : position->serial + "#" + std::to_string(position->count)));
  }
  return QStringList{QString::fromStdString(stored.base_url()),
                     QString::fromStdString(stored.address_list()),
                     stored.reset_requested() ? "reset" : "no reset",
                     QString::number(stored.comm_key()),
                     QString::fromStdString(stored.watermark_or("fallback")),
                     marks.join(',')}
      .join(" | ");
}

}  // namespace

class StoredRecordTest : public QObject {
  Q_OBJECT

 private slots:
  void tolerantReadings_data() {
    QTest::addColumn<QString>("member");
    QTest::addColumn<Json>("value");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QStringList>("wrongKind");
    const QString all =
        "https://a.example/ | 127.0.0.2 | reset | 4711 | 2024-03-05 08:00:00 | 127.0.0.2@2024-03-05 09:00:00";
    QTest::newRow("everything as stored") << "reset" << Json("yes") << all << QStringList{};
    QTest::newRow("base_url missing") << "base_url" << kMissing << QString(all).replace("https://a.example/", "")
                                      << QStringList{};
    QTest::newRow("base_url a number") << "base_url" << Json(3) << QString(all).replace("https://a.example/", "")
                                       << QStringList{"config.base_url"};
    QTest::newRow("ips a list") << "ips" << Json::array({"127.0.0.2"}) << QString(all).replace(" 127.0.0.2 |", "  |")
                                << QStringList{"config.ips"};
    QTest::newRow("reset Yes is not yes")
        << "reset" << Json("Yes") << QString(all).replace("| reset", "| no reset") << QStringList{};
    QTest::newRow("reset true is no reset")
        << "reset" << Json(true) << QString(all).replace("| reset", "| no reset") << QStringList{"config.reset"};
    QTest::newRow("comm_key missing") << "comm_key" << kMissing << QString(all).replace("4711", "0") << QStringList{};
    QTest::newRow("comm_key a text") << "comm_key" << Json("4711") << QString(all).replace("4711", "0")
                                     << QStringList{"config.comm_key"};
    QTest::newRow("comm_key a fraction") << "comm_key" << Json(47.5) << QString(all).replace("4711", "0")
                                         << QStringList{"config.comm_key"};
    QTest::newRow("last_date missing") << "last_date" << kMissing
                                       << QString(all).replace("2024-03-05 08:00:00", "fallback") << QStringList{};
    QTest::newRow("last_date a number") << "last_date" << Json(1990)
                                        << QString(all).replace("2024-03-05 08:00:00", "fallback")
                                        << QStringList{"config.last_date"};
    QTest::newRow("marks a text") << "marks" << Json("soon")
                                  << QString(all).replace("127.0.0.2@2024-03-05 09:00:00", "")
                                  << QStringList{"config.marks"};
    QTest::newRow("a mark not a time is ignored")
        << "marks" << Json({{"127.0.0.2", "soon"}, {"127.0.0.3", "2024-03-05 10:00:00"}})
        << QString(all).replace("127.0.0.2@2024-03-05 09:00:00", "127.0.0.3@2024-03-05 10:00:00") << QStringList{};
    QTest::newRow("a mark of another kind is named")
        << "marks" << Json({{"127.0.0.2", 5}}) << QString(all).replace("127.0.0.2@2024-03-05 09:00:00", "")
        << QStringList{"config.marks.127.0.0.2"};
  }
  void tolerantReadings() {
    QFETCH(QString, member);
    QFETCH(Json, value);
    QFETCH(QString, expected);
    QFETCH(QStringList, wrongKind);
    const Json record = record_with(member.toUtf8().constData(), value);
    QCOMPARE(readings(record), expected);
    QStringList named;
    for (const auto& name : StoredRecord(record).wrong_kind_members()) named << QString::fromStdString(name);
    QCOMPARE(named, wrongKind);
    QCOMPARE(comm_key_from(record), StoredRecord(record).comm_key());
  }

  void recordWithoutConfig_readsAsEmpty_data() {
    QTest::addColumn<Json>("record");
    QTest::addColumn<QStringList>("wrongKind");
    QTest::newRow("not an object") << Json("text") << QStringList{};
    QTest::newRow("no config") << Json::object() << QStringList{};
    QTest::newRow("config a list") << Json({{"config", Json::array()}}) << QStringList{"config"};
    QTest::newRow("user and ins texts") << Json({{"user", "x"}, {"ins", 1}}) << QStringList{"user", "ins"};
  }
  void recordWithoutConfig_readsAsEmpty() {
    QFETCH(Json, record);
    QFETCH(QStringList, wrongKind);
    QCOMPARE(readings(record), QStringLiteral(" |  | no reset | 0 | fallback | "));
    const StoredRecord stored(record);
    QCOMPARE(stored.marks_as_stored(), nullptr);
    QVERIFY(!stored.signed_in());
    QStringList named;
    for (const auto& name : stored.wrong_kind_members()) named << QString::fromStdString(name);
    QCOMPARE(named, wrongKind);
  }

  void signedIn_data() {
    QTest::addColumn<Json>("record");
    QTest::addColumn<bool>("signedIn");
    QTest::newRow("a user") << Json({{"user", {{"name", "O"}}}}) << true;
    QTest::newRow("an empty user") << Json({{"user", Json::object()}}) << false;
    QTest::newRow("a user list") << Json({{"user", Json::array({1})}}) << false;
    QTest::newRow("no user") << Json::object() << false;
  }
  void signedIn() {
    QFETCH(Json, record);
    QFETCH(bool, signedIn);
    QCOMPARE(StoredRecord(record).signed_in(), signedIn);
  }

  // The upload body and the request URL are not made from a guess: the JSON library's own
  // errors, whose texts the push page shows, come through unchanged.
  void requiredMembers_throwTheJsonErrors() {
    const Json record = record_with("base_url", kMissing);
    const StoredRecord stored(record);
    QCOMPARE(stored.required_text({"config", "reset"}), std::string("yes"));
    QCOMPARE(&stored.required({"ins"}), &record["ins"]);
    try {
      stored.required_text({"config", "base_url"});
      QFAIL("a missing base_url was read");
    } catch (const Json::out_of_range& error) {
      QVERIFY(QString(error.what()).contains("'base_url' not found"));
    }
    QVERIFY_THROWS_EXCEPTION(Json::type_error, stored.required_text({"config", "comm_key"}));
    QVERIFY_THROWS_EXCEPTION(Json::type_error, StoredRecord(Json("x")).required({"ins"}));
  }

  void text_followsAnyPath() {
    const Json record = record_with("reset", Json("no"));
    QCOMPARE(StoredRecord(record).text({"user", "name"}), std::string("Operator"));
    QCOMPARE(StoredRecord(record).text({"user", "name", "first"}), std::string());
    QCOMPARE(StoredRecord(record).text({"config", "comm_key"}), std::string());
  }
};

QTEST_GUILESS_MAIN(StoredRecordTest)
#include "test_stored_record.moc"
