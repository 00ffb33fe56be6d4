/*
 * Keeps one row per user and date in an SQLite table and folds new day summaries into it. merge()
 * checks the whole list, then, inside one transaction, reads each stored row, combines it through
 * merge_day() and writes it back; all() returns the table as JSON. The small helpers convert
 * between JSON and SQL values in both directions, so that numeric and text user ids and an open
 * last_out survive the round trip.
 */
#include "DaySummaryStore.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <QVariant>

#include <algorithm>
#include <string>

using jsontext::Json;

namespace {

QSqlDatabase database(const QString& connection) { return QSqlDatabase::database(connection); }

void exec_or_throw(QSqlQuery& query) {
  if (!query.exec()) throw StoreError(query.lastError().text().toStdString());
}

// The user_id column has no declared type, so SQLite keeps the bound type: 7 and "7" are two
// different users. Expects an id that check_summary() has accepted.
QVariant user_id_value(const Json& id) {
  if (id.is_number_integer()) return QVariant::fromValue<qlonglong>(id.get<long long>());
  return QString::fromStdString(id.get<std::string>());
}

Json user_id_json(const QVariant& value) {
  if (value.typeId() == QMetaType::LongLong || value.typeId() == QMetaType::Int) return value.toLongLong();
  return value.toString().toStdString();
}

Json time_or_null(const QVariant& value) {
  if (value.isNull()) return nullptr;
  return value.toString().toStdString();
}

// A null variant with a string type is bound as SQL NULL, which time_or_null() turns back into
// JSON null.
QVariant time_value(const Json& value) {
  if (value.is_null()) return QVariant(QMetaType(QMetaType::QString));
  return QString::fromStdString(value.get<std::string>());
}

void check_summary(const Json& summary) {
  const auto text_of = [&](const char* key) { return summary.contains(key) && summary[key].is_string(); };
  if (!summary.is_object() || !summary.contains("user_id") ||
      !(summary["user_id"].is_string() || summary["user_id"].is_number_integer()) || !text_of("date") ||
      !text_of("first_in") || !summary.contains("last_out") ||
      !(summary["last_out"].is_null() || summary["last_out"].is_string())) {
    throw StoreError("A day summary needs user_id, date, first_in and last_out: " + jsontext::compact(summary));
  }
}

}  // namespace

// Times are compared as text, so they need one fixed-width format such as "09:05". The later
// first_in also counts as a possible last_out: 09:00 stored and 08:30 incoming, both without
// last_out, give 08:30 to 09:00.
Json merge_day(const Json& stored, const Json& incoming) {
  std::string first = std::min(stored["first_in"].get<std::string>(), incoming["first_in"].get<std::string>());
  std::string last = std::max(stored["first_in"].get<std::string>(), incoming["first_in"].get<std::string>());
  for (const Json* day : {&stored, &incoming}) {
    if (!(*day)["last_out"].is_null()) last = std::max(last, (*day)["last_out"].get<std::string>());
  }
  Json merged = stored;
  merged["first_in"] = first;
  // If both are equal, just one time is known for the day, so last_out stays null.
  merged["last_out"] = last == first ? Json(nullptr) : Json(last);
  return merged;
}

// Qt keeps connections under global names, so the random name lets several stores exist side by
// side. An empty file name gives a database in memory that is lost on closing.
DaySummaryStore::DaySummaryStore(const QString& file)
    : connection_(QStringLiteral("days-") + QUuid::createUuid().toString(QUuid::WithoutBraces)) {
  QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection_);
  db.setDatabaseName(file.isEmpty() ? QStringLiteral(":memory:") : file);
  if (!db.open()) throw StoreError(db.lastError().text().toStdString());
  QSqlQuery create(db);
  create.prepare(QStringLiteral(
      "CREATE TABLE IF NOT EXISTS day_summary (user_id NOT NULL, date TEXT NOT NULL, first_in TEXT NOT NULL, "
      "last_out TEXT, PRIMARY KEY (user_id, date))"));
  exec_or_throw(create);
}

DaySummaryStore::~DaySummaryStore() {
  { database(connection_).close(); }
  // The handle used for closing was a temporary and is already gone; Qt warns if a connection is
  // removed while still in use.
  QSqlDatabase::removeDatabase(connection_);
}

int DaySummaryStore::merge(const Json& summaries) {
  if (!summaries.is_array()) throw StoreError("att is not a list of day summaries");
  // Runs over the full list first, so a malformed summary is refused before anything is written.
  for (const Json& summary : summaries) check_summary(summary);

  QSqlDatabase db = database(connection_);
  db.transaction();
  try {
    for (const Json& summary : summaries) {
      // Looked up afresh for each summary, so two entries for the same user and date in one list
      // are merged with each other as well.
      QSqlQuery find(db);
      find.prepare(QStringLiteral("SELECT first_in, last_out FROM day_summary WHERE user_id = ? AND date = ?"));
      find.addBindValue(user_id_value(summary["user_id"]));
      find.addBindValue(QString::fromStdString(summary["date"].get<std::string>()));
      exec_or_throw(find);
      Json row = summary;
      if (find.next()) {
        const Json stored{{"first_in", find.value(0).toString().toStdString()},
                          {"last_out", time_or_null(find.value(1))}};
        row = merge_day(stored, summary);
      }
      QSqlQuery write(db);
      // The primary key on user_id and date is what makes this replace the old row instead of
      // adding a second.
      write.prepare(
          QStringLiteral("INSERT OR REPLACE INTO day_summary (user_id, date, first_in, last_out) VALUES (?, ?, ?, ?)"));
      write.addBindValue(user_id_value(summary["user_id"]));
      write.addBindValue(QString::fromStdString(summary["date"].get<std::string>()));
      write.addBindValue(QString::fromStdString(row["first_in"].get<std::string>()));
      write.addBindValue(time_value(row["last_out"]));
      exec_or_throw(write);
    }
  } catch (...) {
    // Undoes the summaries already written from this list before the error is passed on.
    db.rollback();
    throw;
  }
  if (!db.commit()) throw StoreError(db.lastError().text().toStdString());
  // Counts the summaries received, not the rows changed: two for the same day count as 2.
  return static_cast<int>(summaries.size());
}

Json DaySummaryStore::all() const {
  QSqlQuery query(database(connection_));
  query.prepare(QStringLiteral("SELECT user_id, date, first_in, last_out FROM day_summary ORDER BY user_id, date"));
  exec_or_throw(query);
  Json rows = Json::array();
  while (query.next()) {
    rows.push_back(Json{{"user_id", user_id_json(query.value(0))},
                        {"date", query.value(1).toString().toStdString()},
                        {"first_in", query.value(2).toString().toStdString()},
                        {"last_out", time_or_null(query.value(3))}});
  }
  return rows;
}
