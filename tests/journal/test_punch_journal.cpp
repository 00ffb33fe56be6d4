/*
 * Runs PunchJournal against real SQLite files in temporary folders and checks what it stores,
 * hands out for upload, marks delivered, prunes and does with a file it cannot use. Small builders
 * make the punches and the broken files; tests that need just an empty journal get it from
 * open_fresh(), and those that damage, lock or inspect the file itself work in a folder of their
 * own. The usual path is add(), then last_id() as the bound for mark_delivered(), then
 * undelivered_days(), punches_of_days() and totals() to see what is left. Where a test changes the
 * file's bytes or reopens it to see what lasted, the earlier journal is closed first.
 */
#include <QtTest>

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <sqlite3.h>
#ifndef Q_OS_WIN
#include <sys/stat.h>
#endif

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "lib/journal/PunchJournal.h"

using journal::DayKey;
using journal::HeldPunch;
using journal::Punch;
using journal::PunchJournal;

namespace {

// verify and raw are the same for every punch made here, so two punches differ just in the
// arguments given. The source field keeps whatever default Punch has; pushed() overrides it.
Punch pulled(const std::string& terminal, const std::string& serial, const std::string& user, const std::string& time,
             int state = 0) {
  Punch punch;
  punch.terminal = terminal;
  punch.serial = serial;
  punch.user_id = user;
  punch.time = time;
  punch.state = state;
  punch.verify = 1;
  punch.raw = "0102";
  return punch;
}

// The terminal is the word "push" instead of an address, so the serial alone tells senders apart.
// raw is rebuilt as a tab-separated line: user 3 at 09:00 gives "3", the time and "0" with tabs
// between.
Punch pushed(const std::string& serial, const std::string& user, const std::string& time, int state = 0) {
  Punch punch = pulled("push", serial, user, time, state);
  punch.source = "push";
  punch.raw = user + "\t" + time + "\t" + std::to_string(state);
  return punch;
}

// Gives an empty array when the path cannot be opened, which includes a folder standing there.
// Callers cannot tell that from an empty file.
QByteArray contents(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void write_file(const QString& path, const QByteArray& bytes) {
  // Truncate matters when a journal is overwritten with a shortened copy of itself: without it the
  // old tail would stay and the file would not be cut short. A failed check here is recorded but
  // leaves this helper alone; the calling test runs on.
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  QCOMPARE(file.write(bytes), bytes.size());
}

// A database with one table, made by SQLite itself; `pragmas` run after the table is made.
void make_database(const QString& path, const char* schema, const std::string& pragmas) {
  // sqlite3_open creates the file when it is missing and expects its name in UTF-8, whatever the
  // platform's own file name encoding.
  sqlite3* db = nullptr;
  QCOMPARE(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
  QCOMPARE(sqlite3_exec(db, schema, nullptr, nullptr, nullptr), SQLITE_OK);
  QCOMPARE(sqlite3_exec(db, pragmas.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
  // Closed before returning, so that no lock is left when the journal under test opens the same
  // path.
  sqlite3_close(db);
}

// Gives 28 days times two punches per user: 3 users make 168 punches, 40 users make 2240. The list
// is the same on each call, so adding it a second time must store nothing new.
std::vector<Punch> a_month_of_punches(const std::string& terminal, int users) {
  std::vector<Punch> punches;
  for (int day = 1; day <= 28; ++day) {
    for (int user = 1; user <= users; ++user) {
      // The day is padded to two digits, so day 3 becomes "2026-11-03". Dates are handled as text
      // here, and padding keeps text order equal to date order.
      const std::string date = QString("2026-11-%1").arg(day, 2, 10, QChar('0')).toStdString();
      punches.push_back(pulled(terminal, "SN1", std::to_string(user), date + " 08:00:00"));
      punches.push_back(pulled(terminal, "SN1", std::to_string(user), date + " 17:00:00", 1));
    }
  }
  return punches;
}

// Folders are listed along with files, because a folder found at the journal's path is expected to
// be set aside in the same way.
QStringList set_aside_files(const QString& folder) {
  return QDir(folder).entryList({"punches.sqlite.damaged-*"}, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
}

// Turns each punch into "user@time", such as "7@2026-12-02 08:00:00". The order is kept, so
// comparing the lists checks the sorting as well as the contents.
std::vector<std::string> times_of(const std::vector<HeldPunch>& held) {
  std::vector<std::string> times;
  for (const HeldPunch& punch : held) times.push_back(punch.punch.user_id + "@" + punch.punch.time);
  return times;
}

}  // namespace

class TestPunchJournal : public QObject {
  Q_OBJECT

 private:
  // One folder serves the whole run, so a test that uses journal_path() inherits the file of the
  // test before it unless it starts with open_fresh().
  QTemporaryDir dir_;
  std::string journal_path() const { return (dir_.path() + "/punches.sqlite").toStdString(); }

  // The -wal and -shm files must go together with the main file: SQLite keeps recent commits in
  // the -wal file, and a leftover one does not belong to the new database. Removing a file that is
  // not there does no harm. A notice is printed as a warning and does not fail the test.
  std::unique_ptr<PunchJournal> open_fresh() {
    QFile::remove(QString::fromStdString(journal_path()));
    QFile::remove(QString::fromStdString(journal_path()) + "-wal");
    QFile::remove(QString::fromStdString(journal_path()) + "-shm");
    std::string notice;
    auto opened = PunchJournal::open(journal_path(), &notice);
    if (!notice.empty()) qWarning("unexpected notice: %s", notice.c_str());
    return opened;
  }

 private slots:
  void repeats_areStoredOnce_data();
  void repeats_areStoredOnce();
  void undeliveredDays_comeOldestFirstAndGoUpWhole();
  void markDelivered_leavesPunchesJournaledLaterUndelivered();
  void reopened_holdsWhatWasAddedAndStartsNoNotice();
  void unusableFile_isSetAsideAndAFreshJournalStarted_data();
  void unusableFile_isSetAsideAndAFreshJournalStarted();
  void emptyFile_becomesTheJournalWithANotice();
  void journalHeldByAnotherProgram_throwsAndMovesNothing();
  void prune_removesOnlyWholeDaysDeliveredLongAgo();
  void cycles_areKeptNewestFirst();
  void concurrentAdds_holdEveryPunchOnce_data();
  void concurrentAdds_holdEveryPunchOnce();
  void failedAdd_storesNothingOfTheRead();
  void defaultPath_liesInTheLocalApplicationDataOfTheSettingsLocation();
#ifndef Q_OS_WIN
  void files_areForTheirOwnerOnly();
#endif
};

// Each row gives the reads in order, the number of new punches add() must report for each, and the
// total held afterwards. The reported numbers add up to that total, as in 2 + 0 = 2 for the first
// row.
void TestPunchJournal::repeats_areStoredOnce_data() {
  QTest::addColumn<std::vector<std::vector<Punch>>>("reads");
  QTest::addColumn<std::vector<std::size_t>>("new_per_read");
  QTest::addColumn<qint64>("held");

  const Punch a = pulled("127.0.0.2", "SN1", "7", "2026-12-01 08:00:00");
  const Punch b = pulled("127.0.0.2", "SN1", "7", "2026-12-01 17:00:00", 1);
  QTest::newRow("a terminal read again") << std::vector<std::vector<Punch>>{{a, b}, {a, b}}
                                         << std::vector<std::size_t>{2, 0} << qint64(2);
  QTest::newRow("the same punch twice in one read")
      << std::vector<std::vector<Punch>>{{a, a, b}} << std::vector<std::size_t>{2} << qint64(2);
  // With a serial present, the serial identifies the terminal. Changing just the address must
  // therefore make the second read add 0.
  Punch a_elsewhere = a;
  a_elsewhere.terminal = "10.1.1.5:4371";
  QTest::newRow("the same terminal under another address")
      << std::vector<std::vector<Punch>>{{a}, {a_elsewhere}} << std::vector<std::size_t>{1, 0} << qint64(1);
  const Punch no_serial = pulled("127.0.0.3", "", "7", "2026-12-01 08:00:00");
  Punch no_serial_other_terminal = no_serial;
  no_serial_other_terminal.terminal = "127.0.0.4";
  QTest::newRow("terminals without serial, told apart by address")
      << std::vector<std::vector<Punch>>{{no_serial, no_serial}, {no_serial_other_terminal}}
      << std::vector<std::size_t>{1, 1} << qint64(2);
  QTest::newRow("a pushed punch sent again")
      << std::vector<std::vector<Punch>>{{pushed("SN9", "3", "2026-12-02 09:00:00")},
                                         {pushed("SN9", "3", "2026-12-02 09:00:00")}}
      << std::vector<std::size_t>{1, 0} << qint64(1);
  // State is part of a punch's identity: user, time and terminal agree here, and both punches must
  // still be kept.
  QTest::newRow("another state at the same time is another punch")
      << std::vector<std::vector<Punch>>{{a, pulled("127.0.0.2", "SN1", "7", "2026-12-01 08:00:00", 1)}}
      << std::vector<std::size_t>{2} << qint64(2);
  QTest::newRow("another terminal's punch at the same time")
      << std::vector<std::vector<Punch>>{{a, pulled("127.0.0.5", "SN2", "7", "2026-12-01 08:00:00")}}
      << std::vector<std::size_t>{2} << qint64(2);
}

void TestPunchJournal::repeats_areStoredOnce() {
  QFETCH(std::vector<std::vector<Punch>>, reads);
  QFETCH(std::vector<std::size_t>, new_per_read);
  QFETCH(qint64, held);
  auto journal = open_fresh();
  std::vector<std::size_t> added;
  // The reads go into one journal in order, so a later read is compared with what the earlier ones
  // stored.
  for (const auto& read : reads) added.push_back(journal->add(read));
  QCOMPARE(added, new_per_read);
  QCOMPARE(journal->totals().held, held);
  // Nothing has been marked delivered, so a repeat that was dropped must not show up in the
  // undelivered count either.
  QCOMPARE(journal->totals().undelivered, held);
}

void TestPunchJournal::undeliveredDays_comeOldestFirstAndGoUpWhole() {
  auto journal = open_fresh();
  journal->add(
      {pulled("127.0.0.2", "SN1", "7", "2026-12-02 08:00:00"), pulled("127.0.0.2", "SN1", "8", "2026-12-01 09:00:00")});
  // Taken after the add, so the bound covers both punches. Punches journaled later get higher ids
  // and stay outside it.
  const std::int64_t first_cycle = journal->last_id();
  journal->mark_delivered({{"7", "2026-12-02"}, {"8", "2026-12-01"}}, first_cycle, "2026-12-02 10:00:00");
  QVERIFY(journal->undelivered_days(10).empty());
  // Later cycles bring more punches of a delivered day, and older ones.
  journal->add({pulled("127.0.0.2", "SN1", "7", "2026-12-02 17:30:00", 1),
                pulled("127.0.0.3", "SN2", "7", "2026-12-02 12:00:00"),
                pulled("127.0.0.3", "SN2", "9", "2026-11-30 08:00:00")});

  // Three new punches make two undelivered days, because user 7's 12:00 and 17:30 fall on the same
  // date. The limit counts days, and the older date comes first although its punch was added last.
  const std::vector<DayKey> days = journal->undelivered_days(10);
  QCOMPARE(days.size(), std::size_t(2));
  QCOMPARE(days[0].date, std::string("2026-11-30"));
  QCOMPARE(days[0].user_id, std::string("9"));
  QCOMPARE(days[1].date, std::string("2026-12-02"));
  QCOMPARE(days[1].user_id, std::string("7"));
  QCOMPARE(journal->undelivered_days(1).size(), std::size_t(1));

  // Asking for a day returns its delivered punches too, merged across terminals and sorted by
  // time. The 12:00 punch from SN2 lands between the two from SN1 although it was added after
  // them.
  const std::vector<HeldPunch> held = journal->punches_of_days({days[1]});
  QCOMPARE(times_of(held),
           (std::vector<std::string>{"7@2026-12-02 08:00:00", "7@2026-12-02 12:00:00", "7@2026-12-02 17:30:00"}));
  // The 08:00 punch keeps its first delivery time. The day is undelivered again because of the
  // later punches, not because this mark was taken back.
  QVERIFY(held[0].delivered);
  QCOMPARE(held[0].delivered_at, std::string("2026-12-02 10:00:00"));
  QVERIFY(!held[1].delivered);
  QCOMPARE(held[1].punch.serial, std::string("SN2"));
  QCOMPARE(held[1].punch.terminal, std::string("127.0.0.3"));
}

void TestPunchJournal::markDelivered_leavesPunchesJournaledLaterUndelivered() {
  auto journal = open_fresh();
  journal->add({pulled("127.0.0.2", "SN1", "7", "2026-12-02 08:00:00")});
  const std::vector<DayKey> days = journal->undelivered_days(10);
  // The bound must be read before the next add, as an upload would do. Read afterwards, it would
  // cover the 17:00 punch as well and mark it delivered without its having been sent.
  const std::int64_t up_to = journal->last_id();
  // Read while the upload was on its way.
  journal->add({pulled("127.0.0.2", "SN1", "7", "2026-12-02 17:00:00", 1)});
  journal->mark_delivered(days, up_to, "2026-12-02 18:00:00");

  QCOMPARE(journal->undelivered_days(10).size(), std::size_t(1));
  // Both punches share one user and date, so the key alone cannot separate them; the id bound is
  // what leaves the second undelivered.
  const auto held = journal->punches_of_days(days);
  QCOMPARE(held.size(), std::size_t(2));
  QVERIFY(held[0].delivered);
  QVERIFY(!held[1].delivered);
  QCOMPARE(journal->totals().undelivered, qint64(1));
  QCOMPARE(journal->totals().oldest_undelivered, std::string("2026-12-02 17:00:00"));
}

void TestPunchJournal::reopened_holdsWhatWasAddedAndStartsNoNotice() {
  {
    // The inner scope closes the journal, so the second open has to find the 168 punches (3 users,
    // 28 days, 2 each) in the file and not in memory.
    auto journal = open_fresh();
    QCOMPARE(journal->add(a_month_of_punches("127.0.0.2", 3)), std::size_t(168));
  }
  std::string notice;
  auto journal = PunchJournal::open(journal_path(), &notice);
  QCOMPARE(notice, std::string());
  QCOMPARE(journal->totals().held, qint64(168));
  // Repeats are recognised against punches stored by an earlier journal object, so the check does
  // not depend on what this one has seen.
  QCOMPARE(journal->add(a_month_of_punches("127.0.0.2", 3)), std::size_t(0));
  QCOMPARE(journal->terminals(), std::vector<std::string>{"127.0.0.2"});
}

void TestPunchJournal::unusableFile_isSetAsideAndAFreshJournalStarted_data() {
  QTest::addColumn<int>("kind");
  QTest::addColumn<QString>("reason");
  // The enumerators exist just in this function, while the test's switch uses bare numbers. Their
  // order must match its cases 0 to 5.
  enum { garbage, foreign, newer, truncated, overwritten, folder };
  QTest::newRow("garbage bytes") << int(garbage) << "it cannot be read: file is not a database";
  QTest::newRow("a database of another program") << int(foreign) << "it is a database of another program";
  QTest::newRow("a journal of a newer client") << int(newer) << "written by a newer version of the client";
  QTest::newRow("a journal cut short") << int(truncated) << "it cannot be read: database disk image is malformed";
  // The expected text stops after the colon because SQLite's own finding follows it. The test
  // looks for the reason as a part of the notice.
  QTest::newRow("a journal with a page overwritten") << int(overwritten) << "its integrity check failed: ";
  QTest::newRow("a folder in its place") << int(folder) << "a folder has its name";
}

void TestPunchJournal::unusableFile_isSetAsideAndAFreshJournalStarted() {
  QFETCH(int, kind);
  QFETCH(QString, reason);
  QTemporaryDir dir;
  const QString path = dir.path() + "/punches.sqlite";
  switch (kind) {
    case 0: {
      // A fixed pattern, so a failure can be repeated: the first bytes are 0 and 138. A SQLite
      // file starts with the text "SQLite format 3", so these bytes are refused as no database.
      QByteArray bytes;
      for (int i = 0; i < 8192; ++i) bytes.append(char((i * 7919) % 251));
      write_file(path, bytes);
      break;
    }
    case 1:
      // The version alone would pass, but no application_id is set, and that makes it a foreign
      // database.
      make_database(path, "CREATE TABLE orders (id INTEGER PRIMARY KEY, item TEXT)", "PRAGMA user_version = 1");
      break;
    case 2:
      // Here the application_id is set, so the file counts as a journal and version 99 becomes the
      // reason for refusing it.
      make_database(path, "CREATE TABLE punches (id INTEGER PRIMARY KEY)",
                    "PRAGMA application_id = 1516925550; PRAGMA user_version = 99");
      break;
    case 3:
    case 4: {
      {
        // The scope closes the journal before its bytes are read. SQLite moves the contents of the
        // -wal file into the main file when the last connection closes; with the journal open,
        // many punches could still be missing from the copy.
        auto journal = PunchJournal::open(path.toStdString());
        journal->add(a_month_of_punches("127.0.0.2", 40));
      }
      QByteArray bytes = contents(path);
      // More than 65536 bytes are needed so that the overwritten range lies well inside the file.
      // 40 users give 2240 punches, which is enough.
      QVERIFY(bytes.size() > 16 * 4096);
      // Cutting to half leaves a header that promises more pages than there are. The other case
      // overwrites 4096 bytes from offset 20480 and leaves the header intact, so the file opens
      // and the integrity check has to find the damage.
      if (kind == 3) bytes.truncate(bytes.size() / 2);
      else bytes.replace(5 * 4096, 4096, QByteArray(4096, char(0x5a)));
      write_file(path, bytes);
      break;
    }
    case 5: QVERIFY(QDir().mkdir(path)); break;
  }
  // Taken after the damage and before the open, to show that setting aside keeps the bytes as they
  // were. For the folder case both sides of that comparison are empty.
  const QByteArray before = contents(path);

  std::string notice;
  auto journal = PunchJournal::open(path.toStdString(), &notice);

  QVERIFY2(notice.find("could not be used") != std::string::npos, notice.c_str());
  QVERIFY2(notice.find(reason.toStdString()) != std::string::npos, notice.c_str());
  const QStringList aside = set_aside_files(dir.path());
  QCOMPARE(aside.size(), 1);
  // The notice has to name the file set aside, so that its reader can find the old data.
  QVERIFY2(notice.find(aside[0].toStdString()) != std::string::npos, notice.c_str());
  QCOMPARE(contents(dir.path() + "/" + aside[0]), before);
  QCOMPARE(journal->totals().held, qint64(0));
  QCOMPARE(journal->add({pulled("127.0.0.2", "SN1", "7", "2026-12-01 08:00:00")}), std::size_t(1));
  // Closed and opened again to show that the replacement is a lasting, usable journal and that the
  // notice comes once, not at each start.
  journal.reset();
  notice.clear();
  QCOMPARE(PunchJournal::open(path.toStdString(), &notice)->totals().held, qint64(1));
  QCOMPARE(notice, std::string());
}

// SQLite takes a file of zero bytes as a new database. There is nothing to preserve, so no copy is
// set aside, but the notice still says that the file was empty.
void TestPunchJournal::emptyFile_becomesTheJournalWithANotice() {
  QTemporaryDir dir;
  const QString path = dir.path() + "/punches.sqlite";
  write_file(path, {});
  std::string notice;
  auto journal = PunchJournal::open(path.toStdString(), &notice);
  QVERIFY2(notice.find("was empty") != std::string::npos, notice.c_str());
  QVERIFY(set_aside_files(dir.path()).isEmpty());
  QCOMPARE(journal->add({pulled("127.0.0.2", "SN1", "7", "2026-12-01 08:00:00")}), std::size_t(1));
}

void TestPunchJournal::journalHeldByAnotherProgram_throwsAndMovesNothing() {
  QTemporaryDir dir;
  const QString path = dir.path() + "/punches.sqlite";
  // The journal is a temporary object, destroyed at the end of this statement, so it holds nothing
  // open when the lock is taken.
  PunchJournal::open(path.toStdString())->add({pulled("127.0.0.2", "SN1", "7", "2026-12-01 08:00:00")});
  // Another program holds the file locked: a sound journal that cannot be had now.
  sqlite3* db = nullptr;
  QCOMPARE(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
  // Both parts are needed. In write-ahead mode BEGIN EXCLUSIVE alone still lets others read; the
  // exclusive locking mode keeps other connections out entirely.
  QCOMPARE(sqlite3_exec(db, "PRAGMA locking_mode = EXCLUSIVE; BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  try {
    PunchJournal::open(path.toStdString());
    QFAIL("a locked journal was opened");
  } catch (const journal::JournalError& error) {
    QVERIFY2(std::string(error.what()).find("No punch journal can be opened at") != std::string::npos, error.what());
  }
  sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(db);
  // A locked file is sound, so it must not be treated like a damaged one. Moving it would take the
  // punches away from the program using it and start an empty journal in its place.
  QVERIFY(set_aside_files(dir.path()).isEmpty());
  std::string notice;
  QCOMPARE(PunchJournal::open(path.toStdString(), &notice)->totals().held, qint64(1));
  QCOMPARE(notice, std::string());
}

void TestPunchJournal::prune_removesOnlyWholeDaysDeliveredLongAgo() {
  auto journal = open_fresh();
  journal->add({pulled("t", "SN1", "1", "2025-01-01 08:00:00"), pulled("t", "SN1", "1", "2025-01-01 17:00:00", 1),
                pulled("t", "SN1", "2", "2025-01-01 08:00:00"), pulled("t", "SN1", "3", "2025-01-01 08:00:00"),
                pulled("t", "SN1", "4", "2025-01-01 08:00:00")});
  const std::int64_t all = journal->last_id();
  // User 1's whole day is delivered long ago. User 2's is too, until the later add leaves that day
  // with an undelivered punch.
  journal->mark_delivered({{"1", "2025-01-01"}, {"2", "2025-01-01"}}, all, "2025-01-02 10:00:00");
  // The age counts from the delivery and not from the punch: this day is from January 2025 but was
  // delivered one day before the prune.
  journal->mark_delivered({{"3", "2025-01-01"}}, all, "2026-11-30 10:00:00");
  // User 2's day got one more punch later, not yet delivered: the day stays whole.
  journal->add({pulled("t", "SN1", "2", "2025-01-01 17:00:00", 1)});
  const QDateTime now(QDate(2026, 12, 1), QTime(12, 0));

  // 400 days before 2026-12-01 is 2025-10-27. Only user 1's two punches belong to a day delivered
  // before that and complete; user 4's day was not delivered at all.
  QCOMPARE(journal->prune_delivered(400, now), std::size_t(2));
  QCOMPARE(times_of(journal->punches_between("2025-01-01", "2025-01-01")),
           (std::vector<std::string>{"2@2025-01-01 08:00:00", "3@2025-01-01 08:00:00", "4@2025-01-01 08:00:00",
                                     "2@2025-01-01 17:00:00"}));
  QCOMPARE(journal->prune_delivered(400, now), std::size_t(0));
  // With 0 days the limit is now itself, so user 3's punch goes. Two punches of user 2 and one of
  // user 4 remain, since undelivered punches hold their day at whatever age.
  QCOMPARE(journal->prune_delivered(0, now), std::size_t(1));
  QCOMPARE(journal->totals().held, qint64(3));
}

void TestPunchJournal::cycles_areKeptNewestFirst() {
  auto journal = open_fresh();
  for (int i = 0; i < 3; ++i) {
    journal::CycleEntry entry;
    entry.started_at = "2026-12-01 08:0" + std::to_string(i) + ":00";
    entry.ended_at = "2026-12-01 08:0" + std::to_string(i) + ":05";
    entry.terminals_listed = 2;
    entry.terminals_read = i;
    entry.punches_new = 10 * i;
    // The value is above 4294967296, so a column or conversion of 32 bits anywhere on the way
    // would change it.
    entry.day_records_sent = 5000000000LL + i;
    entry.outcome = "Success";
    // Just the first cycle has a reason, so finding it at the back of the full list shows that the
    // oldest entry comes last.
    entry.reason = i == 0 ? "127.0.0.3: no answer" : "";
    journal->record_cycle(entry);
  }
  const auto cycles = journal->recent_cycles(2);
  QCOMPARE(cycles.size(), std::size_t(2));
  QCOMPARE(cycles[0].started_at, std::string("2026-12-01 08:02:00"));
  QCOMPARE(cycles[0].ended_at, std::string("2026-12-01 08:02:05"));
  QCOMPARE(cycles[0].terminals_read, 2);
  QCOMPARE(cycles[0].punches_new, qint64(20));
  QCOMPARE(cycles[0].day_records_sent, qint64(5000000002LL));
  QCOMPARE(cycles[1].started_at, std::string("2026-12-01 08:01:00"));
  QCOMPARE(journal->recent_cycles(10).back().reason, std::string("127.0.0.3: no answer"));
  // Pruning also drops old cycles. With 0 days and the clock at 08:01:30, the cycles of 08:00 and
  // 08:01 are past the limit and the one of 08:02 stays.
  journal->prune_delivered(0, QDateTime(QDate(2026, 12, 1), QTime(8, 1, 30)));
  QCOMPARE(journal->recent_cycles(10).size(), std::size_t(1));
}

void TestPunchJournal::concurrentAdds_holdEveryPunchOnce_data() {
  QTest::addColumn<bool>("journal_each");
  QTest::newRow("one journal shared by the threads") << false;
  QTest::newRow("a journal of its own in each thread") << true;
}

void TestPunchJournal::concurrentAdds_holdEveryPunchOnce() {
  QFETCH(bool, journal_each);
  // Opened in both cases: it creates the file before the threads start and counts the result at
  // the end, even when each thread adds through a journal of its own.
  auto shared = open_fresh();
  constexpr int kThreads = 8, kReads = 50, kPerRead = 20;
  std::atomic<std::size_t> added{0};
  std::mutex failures_lock;
  QStringList failures;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // t is copied because the loop goes on changing it. The rest is captured by reference and
    // outlives the threads, which are joined below.
    threads.emplace_back([&, t] {
      // An exception leaving a thread's function would end the whole program. Messages are
      // collected under the lock instead and checked on the main thread after the join.
      try {
        std::unique_ptr<PunchJournal> own;
        if (journal_each) own = PunchJournal::open(journal_path());
        PunchJournal& journal = journal_each ? *own : *shared;
        for (int read = 0; read < kReads; ++read) {
          std::vector<Punch> punches;
          for (int i = 0; i < kPerRead; ++i) {
            // Half of each read is its own, half is read by every thread alike.
            const std::string user = i % 2 ? "own" + std::to_string(t) : "shared";
            // Read 5 with i = 3 gives "08:5:13". Each pair of read and i has its own time, so a
            // thread does not repeat itself and duplicates come from the shared user alone.
            punches.push_back(pulled("127.0.0.2", "SN1", user,
                                     "2026-12-01 08:" + std::to_string(read) + ":" + std::to_string(10 + i)));
          }
          added += journal.add(punches);
        }
      } catch (const std::exception& error) {
        std::lock_guard lock(failures_lock);
        failures << QString::fromStdString(error.what());
      }
    });
  }
  for (auto& thread : threads) thread.join();
  QVERIFY2(failures.isEmpty(), qPrintable(failures.join("\n")));
  // Each thread's own half makes 50 * 10 = 500 punches, and the shared half makes 500 once,
  // whichever thread stores them: 500 * 9 = 4500 out of 8000 offered.
  const std::size_t expected = kReads * (kPerRead / 2) * (kThreads + 1);
  QCOMPARE(added.load(), expected);
  QCOMPARE(shared->totals().held, qint64(expected));
}

void TestPunchJournal::failedAdd_storesNothingOfTheRead() {
  auto journal = open_fresh();
  journal->add({pulled("127.0.0.2", "SN1", "7", "2026-12-01 08:00:00")});
  {
    // Another connection makes the journal refuse one punch, as a full disk would refuse a page.
    sqlite3* db = nullptr;
    QCOMPARE(sqlite3_open(journal_path().c_str(), &db), SQLITE_OK);
    // The trigger is part of the database, so it also acts on the journal's open connection.
    // RAISE(ABORT) undoes just the refused insert; punches inserted before it disappear only if
    // add() rolls back its whole transaction. The names punches and user_id must match the
    // journal's schema.
    QCOMPARE(sqlite3_exec(db,
                          "CREATE TRIGGER refuse BEFORE INSERT ON punches WHEN NEW.user_id = 'refused' "
                          "BEGIN SELECT RAISE(ABORT, 'the disk is full'); END",
                          nullptr, nullptr, nullptr),
             SQLITE_OK);
    sqlite3_close(db);
  }
  // The refused punch stands in the middle, so one good punch has already been inserted when the
  // failure comes.
  const std::vector<Punch> read = {pulled("127.0.0.2", "SN1", "7", "2026-12-01 17:00:00", 1),
                                   pulled("127.0.0.2", "SN1", "refused", "2026-12-01 17:01:00"),
                                   pulled("127.0.0.2", "SN1", "8", "2026-12-01 17:02:00")};
  try {
    journal->add(read);
    QFAIL("add() returned although a punch was refused");
  } catch (const journal::JournalError& error) {
    const std::string what = error.what();
    // The message counts the whole read, 3, and not the one punch that was refused.
    QVERIFY2(what.find("could not store 3 punches (none of them was stored)") != std::string::npos, error.what());
    QVERIFY2(what.find("the disk is full") != std::string::npos, error.what());
  }
  QCOMPARE(journal->totals().held, qint64(1));
  // The journal goes on working: the same read without the refused punch is stored.
  QCOMPARE(journal->add({read[0], read[2]}), std::size_t(2));
}

void TestPunchJournal::defaultPath_liesInTheLocalApplicationDataOfTheSettingsLocation() {
#ifdef Q_OS_WIN
  const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  QVERIFY2(base.contains("AppData/Local", Qt::CaseInsensitive), qPrintable(base));
#else
  QTemporaryDir data;
  // The variable is pointed at a temporary folder so that the expected path does not depend on the
  // user's settings. Its old value is kept for later.
  const QByteArray had = qgetenv("XDG_DATA_HOME");
  qputenv("XDG_DATA_HOME", QFile::encodeName(data.path()));
  const QString base = data.path();
#endif
  const std::string path = PunchJournal::default_path();
#ifndef Q_OS_WIN
  // Put back before the comparison, because a failed QCOMPARE returns at once and would leave
  // later tests with the changed folder.
  if (had.isEmpty()) qunsetenv("XDG_DATA_HOME");
  else qputenv("XDG_DATA_HOME", had);
#endif
  QCOMPARE(QString::fromStdString(path), base + "/Company/Veltrane/punches.sqlite");
}

#ifndef Q_OS_WIN
void TestPunchJournal::files_areForTheirOwnerOnly() {
  QTemporaryDir dir;
  const QString folder = dir.path() + "/data/Company/Veltrane";
  const QString path = folder + "/punches.sqlite";
  // With an empty mask the system removes no permission bits, so the modes below show what the
  // journal asks for itself. The mask belongs to the whole process and is put back right after the
  // open.
  const mode_t old_mask = umask(0);
  auto journal = PunchJournal::open(path.toStdString());
  umask(old_mask);
  journal->add({pulled("127.0.0.2", "SN1", "7", "2026-12-01 08:00:00")});
  const auto mode = [](const QString& file) {
    // Gives -1 for a missing file, which matches none of the expected modes, so an absent -wal
    // file fails the check instead of passing it.
    struct stat info {};
    return ::stat(QFile::encodeName(file).constData(), &info) == 0 ? int(info.st_mode & 0777) : -1;
  };
  // The parent folder did not exist either; folders created along the way must be as closed as the
  // last one.
  QCOMPARE(mode(dir.path() + "/data"), 0700);
  QCOMPARE(mode(folder), 0700);
  QCOMPARE(mode(path), 0600);
  QCOMPARE(mode(path + "-wal"), 0600);
  journal.reset();

  // A journal left readable by others is made owner-only again before anything more is written.
  QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther | QFile::ReadGroup));
  // Confirms the starting point, 0600 plus read for group and others. Without it the last check
  // could pass on a file that had been private throughout.
  QCOMPARE(mode(path), 0644);
  journal = PunchJournal::open(path.toStdString());
  QCOMPARE(mode(path), 0600);
}
#endif

// Starts a QCoreApplication without a user interface. The .moc file is included below because the
// Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestPunchJournal)
#include "test_punch_journal.moc"
