// The upload of what the journal holds: whole days, in bounded batches, each accepted batch marked
// delivered on its own, the first batch not accepted holding itself and the ones after it.
#include <QtTest>

#include <QTemporaryDir>

#include <memory>
#include <set>

#include "lib/core/JournalUpload.h"
#include "lib/journal/PunchJournal.h"

using jsontext::Json;

namespace {

// Drives upload_journal against a real SQLite journal in a temporary directory, with a lambda
// standing in for the service. Before each test init opens an empty journal, and most tests then
// call fill for ten punches that make five day records. The lambda keeps or inspects each body it
// is handed and answers through reply_of, so a test scripts the service one batch at a time. The
// checks then set the returned result beside the journal's own undelivered total, since the two
// must agree on what was taken.
const Json kRecord = Json{{"ins", {{"service_name", "S"}}}, {"config", {{"reset", "no"}}}};

// Builds a reply from a short kind. "lost" returns early with just a title and a cause, so
// reached_service is never set to true; every other kind counts as an answer from the service.
RemoteResult reply_of(const std::string& kind) {
  RemoteResult reply;
  if (kind == "lost") {
    reply.title = "Exceptionoccured";
    reply.cause = "no reply from the service: Connection refused";
    return reply;
  }
  reply.reached_service = true;
  // "500 success" is the one kind where status and type disagree: type "success" with status 500
  // leaves success false, because line by line both have to be right. A plain "success" gets 200
  // and passes.
  reply.http_status = kind == "500 success" ? 500 : 200;
  reply.reply_type = kind == "500 success" ? "success" : kind;
  reply.success = reply.reply_type == "success" && reply.http_status == 200;
  reply.title = kind;
  return reply;
}

// Terminal and serial are fixed, so two punches differ only by user and time, and raw is built
// from that same pair.
journal::Punch punch(const std::string& user, const std::string& time) {
  journal::Punch p;
  p.terminal = "127.0.0.2";
  p.serial = "S1";
  p.user_id = user;
  p.time = time;
  p.raw = user + " " + time;
  return p;
}

}  // namespace

class JournalUploadTest : public QObject {
  Q_OBJECT

  std::unique_ptr<QTemporaryDir> dir_;
  // Declared after dir_, so on destruction the journal closes its database before the directory
  // holding it is removed.
  std::unique_ptr<journal::PunchJournal> journal_;

  // Five users with two punches each on one day: five day records.
  void fill() {
    std::vector<journal::Punch> punches;
    for (const char* user : {"1", "2", "3", "4", "5"}) {
      punches.push_back(punch(user, "2024-03-05 08:00:00"));
      punches.push_back(punch(user, "2024-03-05 17:00:00"));
    }
    QCOMPARE(journal_->add(punches), std::size_t(10));
  }

  // The att member is a string that itself holds JSON, hence the second parse. The set folds
  // repeated users, so its size equals the number of day records only while each user has a single
  // day, as after fill.
  static std::set<std::string> users_in(const Json& body) {
    std::set<std::string> users;
    for (const Json& day : jsontext::parse(body["att"].get<std::string>())) users.insert(day["user_id"]);
    return users;
  }

 private slots:
  void init() {
    dir_ = std::make_unique<QTemporaryDir>();
    journal_ = journal::PunchJournal::open(dir_->filePath("punches.sqlite").toStdString());
  }

  // Replies to the batches in order; what was accepted, what stays undelivered.
  void batches_data() {
    QTest::addColumn<QStringList>("replies");
    QTest::addColumn<int>("sent");
    QTest::addColumn<int>("accepted");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<int>("undelivered");  // punches left undelivered
    using O = JournalUploadOutcome;
    QTest::newRow("all accepted") << QStringList{"success", "success", "success"} << 3 << 3 << int(O::accepted) << 0;
    // noUpdate leaves reply.success false, yet the batch counts as accepted and its punches as
    // delivered.
    QTest::newRow("noUpdate is taken") << QStringList{"noUpdate", "success", "noUpdate"} << 3 << 3 << int(O::accepted)
                                       << 0;
    // Batches count day records while the last column counts punches, two to a day: one accepted
    // batch of 2 days delivers 4 punches, and 10 - 4 leaves 6.
    QTest::newRow("second refused") << QStringList{"success", "error"} << 2 << 1 << int(O::refused) << 6;
    QTest::newRow("first lost") << QStringList{"lost"} << 1 << 0 << int(O::lost) << 10;
    // Two accepted batches deliver 4 days, 8 punches; the third holds the fifth day alone, so 2
    // punches stay.
    QTest::newRow("a view holds it") << QStringList{"success", "success", "view"} << 3 << 2 << int(O::refused) << 2;
    QTest::newRow("500 with success holds it") << QStringList{"500 success"} << 1 << 0 << int(O::refused) << 10;
  }
  void batches() {
    QFETCH(QStringList, replies);
    QFETCH(int, sent);
    QFETCH(int, accepted);
    QFETCH(int, outcome);
    QFETCH(int, undelivered);
    fill();
    std::vector<Json> bodies;
    JournalUploadOptions options;
    // Five day records at two a batch go as 2, 2 and 1, which is why no row scripts more than
    // three replies.
    options.max_day_records = 2;
    options.reset = true;
    const JournalUploadResult result = upload_journal(
        *journal_, kRecord,
        [&](const Json& body) {
          // Stored before the reply is picked, because the reply's index is the number of bodies
          // so far minus one: the first batch gets reply 0.
          bodies.push_back(body);
          return reply_of(replies.at(static_cast<int>(bodies.size()) - 1).toStdString());
        },
        options);
    QCOMPARE(int(result.batches_sent), sent);
    QCOMPARE(int(result.batches_accepted), accepted);
    QCOMPARE(int(result.outcome), outcome);
    QCOMPARE(journal_->totals().undelivered, std::int64_t(undelivered));
    QCOMPARE(int(bodies.size()), sent);
    std::set<std::string> users;
    for (std::size_t i = 0; i < bodies.size(); ++i) {
      QVERIFY(users_in(bodies[i]).size() <= 2);
      // insert reports false for a user already seen in an earlier batch; with one day per user
      // that means the same day was sent again.
      for (const auto& user : users_in(bodies[i])) QVERIFY2(users.insert(user).second, "a day went twice");
      // The reset goes with the first batch only.
      QCOMPARE(bodies[i]["reset"], Json(i == 0 ? "yes" : "no"));
      // The ins member travels as pretty-printed text, not as a nested object, and is repeated in
      // every batch.
      QCOMPARE(bodies[i]["ins"], Json(jsontext::pretty(kRecord["ins"])));
    }
    // The reset rides on the first batch and sending stops at the first one not accepted, so one
    // accepted batch is enough to know the reset was taken.
    QCOMPARE(result.reset_accepted, accepted > 0);
  }

  // A batch that was not accepted goes again, whole, with the next upload.
  void heldBatch_goesWithTheNextUpload() {
    fill();
    JournalUploadOptions options;
    options.max_day_records = 2;
    // The first batch is refused, so the upload ends there and all five days are still undelivered
    // for the second call.
    upload_journal(
        *journal_, kRecord, [](const Json&) { return reply_of("error"); }, options);
    std::set<std::string> users;
    const JournalUploadResult again = upload_journal(
        *journal_, kRecord,
        [&](const Json& body) {
          for (const auto& user : users_in(body)) users.insert(user);
          return reply_of("success");
        },
        options);
    QCOMPARE(int(again.outcome), int(JournalUploadOutcome::accepted));
    QCOMPARE(users, (std::set<std::string>{"1", "2", "3", "4", "5"}));
    QCOMPARE(again.day_records_accepted, std::int64_t(5));
  }

  // A punch journaled while its day is on its way stays undelivered and goes, with its whole day,
  // next time; the day goes once per upload.
  void punchJournaledDuringTheUpload_staysUndelivered() {
    fill();
    int calls = 0;
    const JournalUploadResult first = upload_journal(*journal_, kRecord, [&](const Json&) {
      // Runs inside the upload callback, after the batch was built and before it is marked
      // delivered. User 1's day is already in that batch without this punch.
      if (++calls == 1) journal_->add({punch("1", "2024-03-05 18:00:00")});
      return reply_of("success");
    });
    QCOMPARE(calls, 1);
    QCOMPARE(first.day_records_accepted, std::int64_t(5));
    // Ten of the eleven punches are marked; marking by user and day instead of by the punches sent
    // would give 0 here and lose the late one.
    QCOMPARE(journal_->totals().undelivered, std::int64_t(1));
    Json body;
    upload_journal(*journal_, kRecord, [&](const Json& sent) {
      body = sent;
      return reply_of("success");
    });
    const Json days = jsontext::parse(body["att"].get<std::string>());
    QCOMPARE(days.size(), std::size_t(1));
    // first_in comes from a punch delivered earlier: one undelivered punch brings its whole day
    // along, and last_out moves from 17:00 to 18:00.
    QCOMPARE(days[0]["first_in"], "2024-03-05 08:00:00");
    QCOMPARE(days[0]["last_out"], "2024-03-05 18:00:00");
    QCOMPARE(journal_->totals().undelivered, std::int64_t(0));
  }

  // After the operator's reset every day held goes again, those delivered before included.
  void reset_sendsEveryDayAgain() {
    fill();
    upload_journal(*journal_, kRecord, [](const Json&) { return reply_of("success"); });
    QCOMPARE(journal_->totals().undelivered, std::int64_t(0));
    JournalUploadOptions options;
    // Everything is delivered at this point, so without the reset this upload would have no day to
    // send.
    options.reset = true;
    Json body;
    const JournalUploadResult again = upload_journal(
        *journal_, kRecord,
        [&](const Json& sent) {
          body = sent;
          return reply_of("success");
        },
        options);
    QCOMPARE(again.day_records_accepted, std::int64_t(5));
    QCOMPARE(body["reset"], "yes");
    QCOMPARE(journal_->totals().undelivered, std::int64_t(0));
  }

  void nothingHeld_sendsNothing() {
    int calls = 0;
    const JournalUploadResult result = upload_journal(*journal_, kRecord, [&](const Json&) {
      ++calls;
      return reply_of("success");
    });
    QCOMPARE(calls, 0);
    QCOMPARE(int(result.outcome), int(JournalUploadOutcome::nothing_to_send));
  }

  void recordWithoutIns_sendsNothing() {
    fill();
    int calls = 0;
    // An empty object has no ins to put in a body; the upload ends as journal_failed before the
    // callback is reached, and all ten punches stay undelivered.
    const JournalUploadResult result = upload_journal(*journal_, Json::object(), [&](const Json&) {
      ++calls;
      return reply_of("success");
    });
    QCOMPARE(calls, 0);
    QCOMPARE(int(result.outcome), int(JournalUploadOutcome::journal_failed));
    QCOMPARE(journal_->totals().undelivered, std::int64_t(10));
  }
};

// Runs the tests with a QCoreApplication, so no display is needed. The .moc include below supplies
// the meta-object code for a Q_OBJECT class defined in a .cpp file.
QTEST_GUILESS_MAIN(JournalUploadTest)
#include "test_journal_upload.moc"
