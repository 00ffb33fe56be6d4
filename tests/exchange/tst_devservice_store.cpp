// The development service's store of day summaries: merging repeats of a user's day.
#include <QtTest>

#include <QTemporaryDir>

#include "DaySummaryStore.h"

using jsontext::Json;

// Exercises the merging of day summaries on two levels. The merge_day rows feed a stored and an
// incoming record through the pure function and compare the compact JSON text, so member order and
// nulls count as well as times. The other tests go through DaySummaryStore, where merge takes a
// JSON list and all returns the stored summaries. One of them writes through a first store object
// and reads through a second on the same file, which proves persistence rather than memory.
class DevServiceStoreTest : public QObject {
  Q_OBJECT

 private slots:
  void mergeDay_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("incoming");
    QTest::addColumn<QString>("merged");
    QTest::newRow("later day extends last_out")
        << R"({"first_in": "2024-01-02 08:00:00", "last_out": "2024-01-02 12:00:00"})"
        << R"({"first_in": "2024-01-02 13:00:00", "last_out": "2024-01-02 17:00:00"})"
        << R"({"first_in": "2024-01-02 08:00:00", "last_out": "2024-01-02 17:00:00"})";
    // The incoming 09:00 lies between 08:00 and 17:00, so neither end of the stored day moves.
    QTest::newRow("null last_out never overwrites")
        << R"({"first_in": "2024-01-02 08:00:00", "last_out": "2024-01-02 17:00:00"})"
        << R"({"first_in": "2024-01-02 09:00:00", "last_out": null})"
        << R"({"first_in": "2024-01-02 08:00:00", "last_out": "2024-01-02 17:00:00"})";
    // Two single punches make a pair: 07:00 becomes first_in, and the stored 08:00 moves to
    // last_out although both records had null there.
    QTest::newRow("earlier first_in wins")
        << R"({"first_in": "2024-01-02 08:00:00", "last_out": null})"
        << R"({"first_in": "2024-01-02 07:00:00", "last_out": null})"
        << R"({"first_in": "2024-01-02 07:00:00", "last_out": "2024-01-02 08:00:00"})";
    // Sending the same punch again must not turn it into a day that starts and ends at 08:00, so
    // last_out stays null.
    QTest::newRow("same single punch stays single") << R"({"first_in": "2024-01-02 08:00:00", "last_out": null})"
                                                    << R"({"first_in": "2024-01-02 08:00:00", "last_out": null})"
                                                    << R"({"first_in": "2024-01-02 08:00:00", "last_out": null})";
  }
  void mergeDay() {
    QFETCH(QString, stored);
    QFETCH(QString, incoming);
    QFETCH(QString, merged);
    QCOMPARE(jsontext::compact(
                 merge_day(jsontext::parse(stored.toStdString()), jsontext::parse(incoming.toStdString()))),
             merged.toStdString());
  }

  void mergeThenReadBack_sortedAndTyped() {
    QTemporaryDir dir;
    const QString file = dir.filePath("days.db");
    {
      // The inner scope destroys this store before the file is opened again below.
      DaySummaryStore store(file);
      store.merge(jsontext::parse(
          R"([{"user_id": "7", "date": "2024-01-02", "first_in": "2024-01-02 08:00:00", "last_out": null},
                                     {"user_id": 3, "date": "2024-01-03", "first_in": "2024-01-03 08:00:00", "last_out": null},
                                     {"user_id": 3, "date": "2024-01-02", "first_in": "2024-01-02 09:00:00", "last_out": "2024-01-02 18:00:00"}])"));
      // The second batch hits the same user and date: 16:00 is later than the stored 08:00, so it
      // becomes last_out.
      store.merge(jsontext::parse(
          R"([{"user_id": "7", "date": "2024-01-02", "first_in": "2024-01-02 16:00:00", "last_out": null}])"));
    }
    const DaySummaryStore reopened(file);
    // The rows went in as "7", 3, 3 and come back by user, then by date. The number 3 and the text
    // "7" each keep their JSON type.
    QCOMPARE(
        jsontext::compact(reopened.all()),
        std::string(
            R"([{"user_id": 3, "date": "2024-01-02", "first_in": "2024-01-02 09:00:00", "last_out": "2024-01-02 18:00:00"}, )"
            R"({"user_id": 3, "date": "2024-01-03", "first_in": "2024-01-03 08:00:00", "last_out": null}, )"
            R"({"user_id": "7", "date": "2024-01-02", "first_in": "2024-01-02 08:00:00", "last_out": "2024-01-02 16:00:00"}])"));
  }

  void malformedSummary_storesNothing() {
    DaySummaryStore store(QString{});
    // The first summary is complete and the second lacks both times. The count of zero afterwards
    // shows that a batch is stored whole or not at all.
    const Json batch = jsontext::parse(
        R"([{"user_id": "1", "date": "2024-01-02", "first_in": "2024-01-02 08:00:00", "last_out": null},
                                           {"user_id": "2", "date": "2024-01-02"}])");
    QVERIFY_THROWS_EXCEPTION(StoreError, store.merge(batch));
    QCOMPARE(store.all().size(), std::size_t(0));
    // A user id that tries to change the statement is only a value.
    const std::string hostile = std::string("1") + char(39) + "); DROP TABLE day_summary; --";
    store.merge(Json::array({Json{
        {"user_id", hostile}, {"date", "2024-01-02"}, {"first_in", "2024-01-02 08:00:00"}, {"last_out", nullptr}}}));
    // One row means that the table still exists and took the odd id as an ordinary user.
    QCOMPARE(store.all().size(), std::size_t(1));
  }
};

QTEST_GUILESS_MAIN(DevServiceStoreTest)
#include "tst_devservice_store.moc"
