// What each reader of the stored record makes of a member that is there, missing, or of another kind.
#include <QtTest>

#include "lib/core/StoredRecord.h"
#include "lib/helpers/Helpers.h"
#include "lib/zklib/ZkLib.h"

using jsontext::Json;

namespace {

// Starts from a record whose config members are all of the right kind and changes just one of
// them, so a difference in the readings comes from that member. `member` names a member of
// `config`, not of the record itself.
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
  // A discarded value asks for the member to be removed; any other value, null included, is stored
  // in its place.
  if (value.is_discarded()) record["config"].erase(member);
  else record["config"][member] = value;
  return record;
}

// The JSON library's discarded kind is distinct from null, so a row can ask for a missing member
// without giving up null as a value to store.
const Json kMissing = Json(Json::value_t::discarded);

// Every tolerant reading of the record, as one text.
QString readings(const Json& record) {
  // The reader is built once and asked for everything, so a single comparison shows both the
  // effect on the changed member and that the other readings stayed the same.
  const StoredRecord stored(record);
  QStringList marks;
  for (const auto& [address, mark] : stored.marks()) {
    const auto* time = std::get_if<TimeMark>(&mark);
    const auto* position = std::get_if<LogMark>(&mark);
    marks << QString::fromStdString(address + "@" +
                                    (time ? time->time : position->serial + "#" + std::to_string(position->count)));
  }
  // The order of the fields is fixed, since the expected texts of the tests are written against
  // it: base URL, address list, reset, comm key, watermark, marks. An empty reading still keeps
  // its separators.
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
  // Each row changes one member and gives the full text of readings expected afterwards. The last
  // column lists the members that must be reported as being of the wrong kind; a missing member is
  // not reported.
  void tolerantReadings_data() {
    QTest::addColumn<QString>("member");
    QTest::addColumn<Json>("value");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QStringList>("wrongKind");
    // The readings of the unchanged record. The rows derive their expectation with replace(),
    // which edits in place, hence the copy made by QString(all) each time.
    const QString all =
        "https://a.example/ | 127.0.0.2 | reset | 4711 | 2024-03-05 08:00:00 | 127.0.0.2@2024-03-05 09:00:00";
    QTest::newRow("everything as stored") << "reset" << Json("yes") << all << QStringList{};
    QTest::newRow("base_url missing") << "base_url" << kMissing << QString(all).replace("https://a.example/", "")
                                      << QStringList{};
    // The reading is empty, just as for the missing member above; what differs is that the wrong
    // kind is named.
    QTest::newRow("base_url a number") << "base_url" << Json(3) << QString(all).replace("https://a.example/", "")
                                       << QStringList{"config.base_url"};
    // The search text includes the blank before and the bar after the address, so it matches the
    // address list only. The same address at the start of the mark is followed by @ and stays.
    QTest::newRow("ips a list") << "ips" << Json::array({"127.0.0.2"}) << QString(all).replace(" 127.0.0.2 |", "  |")
                                << QStringList{"config.ips"};
    // The comparison with "yes" is exact. "Yes" is still a text, the right kind, so it means no
    // reset without being reported.
    QTest::newRow("reset Yes is not yes")
        << "reset" << Json("Yes") << QString(all).replace("| reset", "| no reset") << QStringList{};
    QTest::newRow("reset true is no reset")
        << "reset" << Json(true) << QString(all).replace("| reset", "| no reset") << QStringList{"config.reset"};
    QTest::newRow("comm_key missing") << "comm_key" << kMissing << QString(all).replace("4711", "0") << QStringList{};
    QTest::newRow("comm_key a text") << "comm_key" << Json("4711") << QString(all).replace("4711", "0")
                                     << QStringList{"config.comm_key"};
    // Being a number is not enough: 47.5 is no integer, so it is neither rounded nor cut to 47 but
    // read as 0 and reported.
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
    // Here the entry is a number, neither a text nor an object, so it is reported, with its
    // address as the last part of the name.
    QTest::newRow("a mark of another kind is named")
        << "marks" << Json({{"127.0.0.2", 5}}) << QString(all).replace("127.0.0.2@2024-03-05 09:00:00", "")
        << QStringList{"config.marks.127.0.0.2"};
  }
  void tolerantReadings() {
    QFETCH(QString, member);
    QFETCH(Json, value);
    QFETCH(QString, expected);
    QFETCH(QStringList, wrongKind);
    // The temporary byte array behind constData() lives until the end of this full expression,
    // which covers the call that uses the pointer.
    const Json record = record_with(member.toUtf8().constData(), value);
    QCOMPARE(readings(record), expected);
    QStringList named;
    for (const auto& name : StoredRecord(record).wrong_kind_members()) named << QString::fromStdString(name);
    // The lists are compared as lists, so the order of the reported names counts too.
    QCOMPARE(named, wrongKind);
    // The comm key can be read in two ways, through the free function and through the class; both
    // must give the same number for every row, 0 included.
    QCOMPARE(comm_key_from(record), StoredRecord(record).comm_key());
  }

  // Without a usable `config` each reading falls back to its empty value. A record that is no
  // object has no members to report, while a `config`, `user` or `ins` of the wrong kind is named.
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
    // Traced through readings(): two empty texts, no reset, key 0, the fallback watermark and an
    // empty mark list. That is why the text begins with a bare separator and ends with one.
    QCOMPARE(readings(record), QStringLiteral(" |  | no reset | 0 | fallback | "));
    const StoredRecord stored(record);
    // This accessor hands out a pointer, so a caller has to allow for null when the record holds
    // no marks.
    QCOMPARE(stored.marks_as_stored(), nullptr);
    QVERIFY(!stored.signed_in());
    QStringList named;
    for (const auto& name : stored.wrong_kind_members()) named << QString::fromStdString(name);
    QCOMPARE(named, wrongKind);
  }

  // Signed in means that `user` is an object with at least one member. The list row holds an
  // element, which shows that being non-empty is not sufficient.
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
    // Comparing addresses shows that required() returns a reference into the caller's record and
    // not a copy. The record therefore has to outlive what is taken from it.
    QCOMPARE(&stored.required({"ins"}), &record["ins"]);
    try {
      // The path exists as far as `config`, so the error must name the missing last step. QFAIL is
      // reached only if nothing was thrown.
      stored.required_text({"config", "base_url"});
      QFAIL("a missing base_url was read");
    } catch (const Json::out_of_range& error) {
      QVERIFY(QString(error.what()).contains("'base_url' not found"));
    }
    // A member that is present but of the wrong kind gives type_error, as does looking for a
    // member in a record that is a text. Only a missing member gives out_of_range.
    QVERIFY_THROWS_EXCEPTION(Json::type_error, stored.required_text({"config", "comm_key"}));
    QVERIFY_THROWS_EXCEPTION(Json::type_error, StoredRecord(Json("x")).required({"ins"}));
  }

  void text_followsAnyPath() {
    const Json record = record_with("reset", Json("no"));
    QCOMPARE(StoredRecord(record).text({"user", "name"}), std::string("Operator"));
    // The path goes on past a text, which has no members. The tolerant reader answers with an
    // empty text there, where required() would throw; the number in the next check reads as empty
    // as well.
    QCOMPARE(StoredRecord(record).text({"user", "name", "first"}), std::string());
    QCOMPARE(StoredRecord(record).text({"config", "comm_key"}), std::string());
  }

  // Two sorts of unusable value are kept apart. One of the right kind but outside what is
  // accepted, such as "Yes" or 0 days, quietly gives the default; one of another kind gives the
  // default and is reported.
  void newMembers_readTolerantly_data() {
    QTest::addColumn<Json>("config");
    QTest::addColumn<int>("autostart");  // -1 no choice, 0 no, 1 yes
    QTest::addColumn<int>("keepDays");
    QTest::addColumn<QStringList>("wrongKind");
    QTest::newRow("absent") << Json::object() << -1 << kDefaultKeepDays << QStringList{};
    QTest::newRow("yes and a year") << Json({{"autostart", "yes"}, {"keep_days", 365}}) << 1 << 365 << QStringList{};
    QTest::newRow("no and one day") << Json({{"autostart", "no"}, {"keep_days", 1}}) << 0 << 1 << QStringList{};
    QTest::newRow("Yes is no choice, zero days the default")
        << Json({{"autostart", "Yes"}, {"keep_days", 0}}) << -1 << kDefaultKeepDays << QStringList{};
    QTest::newRow("negative and huge days the default")
        << Json({{"keep_days", -5}}) << -1 << kDefaultKeepDays << QStringList{};
    // An integer past the accepted range is not clamped to the limit but replaced by the default
    // number of days.
    QTest::newRow("too many days the default")
        << Json({{"keep_days", 100001}}) << -1 << kDefaultKeepDays << QStringList{};
    QTest::newRow("of other kinds") << Json({{"autostart", true}, {"keep_days", "400"}}) << -1 << kDefaultKeepDays
                                    << QStringList{"config.autostart", "config.keep_days"};
  }
  void newMembers_readTolerantly() {
    QFETCH(Json, config);
    QFETCH(int, autostart);
    QFETCH(int, keepDays);
    QFETCH(QStringList, wrongKind);
    const Json record = Json({{"config", config}});
    const StoredRecord stored(record);
    // The optional is folded into one number so that an explicit "no" (0) stays distinct from no
    // choice at all (-1).
    QCOMPARE(stored.autostart().has_value() ? int(*stored.autostart()) : -1, autostart);
    QCOMPARE(stored.keep_days(), keepDays);
    QStringList named;
    for (const auto& name : stored.wrong_kind_members()) named << QString::fromStdString(name);
    QCOMPARE(named, wrongKind);
  }

  // The last accepted upload and the terminals' names: a display falls back to nothing.
  void keptDisplayMembers_readTolerantly_data() {
    QTest::addColumn<Json>("config");
    QTest::addColumn<QString>("accepted");   // "time/day_records", "" for none
    QTest::addColumn<QStringList>("names");  // "address=name"
    QTest::addColumn<QStringList>("wrongKind");
    QTest::newRow("absent") << Json::object() << "" << QStringList{} << QStringList{};
    QTest::newRow("as stored") << Json({{"last_accepted", {{"time", "2024-03-05 10:00:01"}, {"day_records", 840}}},
                                        {"terminal_names", {{"127.0.0.2", "Main Gate"}, {"127.0.0.3", "Back"}}}})
                               << "2024-03-05 10:00:01/840" << QStringList{"127.0.0.2=Main Gate", "127.0.0.3=Back"}
                               << QStringList{};
    // The count is text here, so it reads as 0, yet the upload is kept because its time is usable.
    // Nothing is reported: the check of kinds looks at `last_accepted` itself, not at the members
    // inside it.
    QTest::newRow("count not an integer reads 0")
        << Json({{"last_accepted", {{"time", "2024-03-05 10:00:01"}, {"day_records", "840"}}}})
        << "2024-03-05 10:00:01/0" << QStringList{} << QStringList{};
    // The time decides whether there was an upload; a count of 840 without one is not shown.
    QTest::newRow("no time is no upload")
        << Json({{"last_accepted", {{"day_records", 840}}}}) << "" << QStringList{} << QStringList{};
    QTest::newRow("a name not a text is ignored")
        << Json({{"terminal_names", {{"127.0.0.2", 7}, {"127.0.0.3", "Back"}}}}) << "" << QStringList{"127.0.0.3=Back"}
        << QStringList{};
    QTest::newRow("of other kinds") << Json({{"last_accepted", "2024-03-05"}, {"terminal_names", Json::array()}}) << ""
                                    << QStringList{} << QStringList{"config.last_accepted", "config.terminal_names"};
  }
  void keptDisplayMembers_readTolerantly() {
    QFETCH(Json, config);
    QFETCH(QString, accepted);
    QFETCH(QStringList, names);
    QFETCH(QStringList, wrongKind);
    const Json record = Json({{"config", config}});
    const StoredRecord stored(record);
    const auto last = stored.last_accepted();
    // The null QString for no upload equals the empty text in the rows, since Qt's comparison does
    // not tell null from empty.
    QCOMPARE(last ? QString::fromStdString(last->time) + "/" + QString::number(last->day_records) : QString(),
             accepted);
    QStringList read;
    for (const auto& [address, name] : stored.terminal_names()) read << QString::fromStdString(address + "=" + name);
    QCOMPARE(read, names);
    QStringList named;
    for (const auto& name : stored.wrong_kind_members()) named << QString::fromStdString(name);
    QCOMPARE(named, wrongKind);
  }

  // Each writer stores its member in the form its reader takes back; nothing else changes.
  void writers_storeWhatTheReadersTake_data() {
    // `writer` selects the call made in the test, `member` is the dotted path where the value must
    // end up, and `stored` is the JSON expected there. For the simple members `stored` also
    // supplies the argument.
    QTest::addColumn<QString>("writer");
    QTest::addColumn<QString>("member");
    QTest::addColumn<Json>("stored");
    QTest::newRow("user") << "user"
                          << "user" << Json({{"name", "New"}});
    QTest::newRow("ins") << "ins"
                         << "ins" << Json({{"service_name", "T"}});
    QTest::newRow("base_url") << "base_url"
                              << "config.base_url" << Json("https://b.example/");
    QTest::newRow("ips") << "ips"
                         << "config.ips" << Json("127.0.0.9=127.0.0.10");
    QTest::newRow("last_date") << "last_date"
                               << "config.last_date" << Json("2024-06-01 00:00:00");
    QTest::newRow("reset asked") << "reset yes"
                                 << "config.reset" << Json("yes");
    QTest::newRow("reset served") << "reset no"
                                  << "config.reset" << Json("no");
    QTest::newRow("comm_key") << "comm_key"
                              << "config.comm_key" << Json(99);
    QTest::newRow("autostart on") << "autostart yes"
                                  << "config.autostart" << Json("yes");
    QTest::newRow("autostart off") << "autostart no"
                                   << "config.autostart" << Json("no");
    QTest::newRow("keep_days") << "keep_days"
                               << "config.keep_days" << Json(30);
    QTest::newRow("last_accepted") << "last_accepted"
                                   << "config.last_accepted"
                                   << Json({{"time", "2024-03-05 10:00:01"}, {"day_records", 840}});
    QTest::newRow("a terminal name") << "terminal_name"
                                     << "config.terminal_names" << Json({{"127.0.0.2", "Main Gate"}});
    // The expected value holds the mark that record_with() put there along with the new one, so
    // setting a mark must add to `marks` and leave other addresses alone. A log position is stored
    // as an object, a plain time as a text.
    QTest::newRow("a mark")
        << "mark"
        << "config.marks"
        << Json({{"127.0.0.2", "2024-03-05 09:00:00"},
                 {"127.0.0.5", {{"serial", "S5"}, {"count", 3}, {"user_id", "7"}, {"time", "2024-03-05 10:00:00"}}}});
  }
  void writers_storeWhatTheReadersTake() {
    QFETCH(QString, writer);
    QFETCH(QString, member);
    QFETCH(Json, stored);
    const Json before = record_with("reset", Json("yes"));
    Json record = before;
    // The writer works on `record` itself, so its change is visible there without any step to
    // commit it.
    StoredRecordWriter write(record);
    if (writer == "user") write.set_user(stored);
    if (writer == "ins") write.set_ins(stored);
    if (writer == "base_url") write.set_base_url(stored.get<std::string>());
    if (writer == "ips") write.set_address_list(stored.get<std::string>());
    if (writer == "last_date") write.set_watermark(stored.get<std::string>());
    if (writer == "reset yes") write.set_reset(true);
    if (writer == "reset no") write.set_reset(false);
    if (writer == "comm_key") write.set_comm_key(stored.get<int>());
    if (writer == "autostart yes") write.set_autostart(true);
    if (writer == "autostart no") write.set_autostart(false);
    if (writer == "keep_days") write.set_keep_days(stored.get<int>());
    if (writer == "mark") write.set_mark("127.0.0.5", LogMark{"S5", 3, "7", "2024-03-05 10:00:00"});
    if (writer == "last_accepted") write.set_last_accepted({"2024-03-05 10:00:01", 840});
    if (writer == "terminal_name") write.set_terminal_name("127.0.0.2", "Main Gate");

    const QStringList path = member.split('.');
    Json expected = before;
    // A path of one part is a member of the record; one of two parts lies in `config`. For
    // example, "config.ips" splits into "config" and "ips", and the second part is the key used
    // below.
    if (path.size() == 1) expected[path[0].toStdString()] = stored;
    else expected["config"][path[1].toStdString()] = stored;
    // Comparing the whole record as text catches a change to any other member as well, and a
    // failure prints both records.
    QCOMPARE(QString::fromStdString(record.dump()), QString::fromStdString(expected.dump()));
    QVERIFY(StoredRecord(record).wrong_kind_members().empty());
  }

  // A record that cannot take a member is refused before anything of it changes.
  void writers_refuseARecordThatCannotTakeThem_data() {
    QTest::addColumn<Json>("record");
    QTest::newRow("not an object") << Json::array({1});
    QTest::newRow("config a text") << Json({{"config", "x"}, {"user", Json::object()}});
  }
  // The three calls cover a top-level member, a member of `config` and an entry inside `marks`.
  // With `config` a text, even set_user() must refuse, although `user` itself could take the
  // value. The last comparison shows that no refused call left a partial change.
  void writers_refuseARecordThatCannotTakeThem() {
    QFETCH(Json, record);
    const Json before = record;
    StoredRecordWriter write(record);
    QVERIFY_THROWS_EXCEPTION(StoredRecordError, write.set_user(Json({{"name", "x"}})));
    QVERIFY_THROWS_EXCEPTION(StoredRecordError, write.set_base_url("https://b.example/"));
    QVERIFY_THROWS_EXCEPTION(StoredRecordError, write.set_mark("a", LogMark{}));
    QCOMPARE(record, before);
  }

  // A missing `config` is no reason to refuse, unlike one of the wrong kind: the writer creates it
  // and the value can be read back.
  void writers_createConfigWhenMissing() {
    Json record = Json::object();
    StoredRecordWriter(record).set_address_list("127.0.0.2");
    QCOMPARE(StoredRecord(record).address_list(), std::string("127.0.0.2"));
  }

  // The members of the installation stay through a logout, each only when of its kind.
  void carriedMembers_areThoseOfTheInstallation_data() {
    QTest::addColumn<Json>("config");
    QTest::addColumn<Json>("carried");
    const Json marks = Json({{"127.0.0.2", "2024-03-05 09:00:00"}});
    const Json accepted = Json({{"time", "2024-03-05 10:00:01"}, {"day_records", 840}});
    const Json names = Json({{"127.0.0.2", "Main Gate"}});
    // `last_date` and `reset` are of the right kind here and still absent from the expected
    // result: they are not among the members carried over.
    QTest::newRow("all of their kind") << Json({{"base_url", "https://a.example/"},
                                                {"ips", "127.0.0.2"},
                                                {"last_date", "2024-03-05 08:00:00"},
                                                {"reset", "yes"},
                                                {"comm_key", 5},
                                                {"marks", marks},
                                                {"autostart", "no"},
                                                {"keep_days", 30},
                                                {"last_accepted", accepted},
                                                {"terminal_names", names}})
                                       << Json({{"base_url", "https://a.example/"},
                                                {"ips", "127.0.0.2"},
                                                {"comm_key", 5},
                                                {"marks", marks},
                                                {"autostart", "no"},
                                                {"keep_days", 30},
                                                {"last_accepted", accepted},
                                                {"terminal_names", names}});
    // Each member is present but of another kind, for example a comm key stored as the text "5".
    // None is converted, so the new `config` stays empty.
    QTest::newRow("of other kinds are dropped") << Json({{"base_url", 1},
                                                         {"ips", Json::array()},
                                                         {"comm_key", "5"},
                                                         {"marks", "x"},
                                                         {"autostart", true},
                                                         {"keep_days", "30"},
                                                         {"last_accepted", "2024-03-05"},
                                                         {"terminal_names", Json::array()}})
                                                << Json::object();
  }
  void carriedMembers_areThoseOfTheInstallation() {
    QFETCH(Json, config);
    QFETCH(Json, carried);
    const Json old = Json({{"user", {{"name", "O"}}}, {"config", config}});
    Json fresh = Json({{"config", Json::object()}});
    // The result tells whether anything was carried: true for the first row, false for the second,
    // where nothing qualifies. This call also fills `fresh`, so it must come before the comparison
    // below.
    QCOMPARE(StoredRecordWriter(fresh).carry_installation_members(StoredRecord(old)), !carried.empty());
    QCOMPARE(fresh["config"], carried);
  }
};

// Nothing here opens a window, so the guiless main, which creates only a QCoreApplication, is
// enough and the test needs no display.
QTEST_GUILESS_MAIN(StoredRecordTest)
#include "test_stored_record.moc"
