// The dashboard's History page against a journal of known punches and cycles: the cycles table,
// the punches of a day and terminal, the CSV export of a date range and the report for support,
// every file name answered by the test.
#include <QtTest>

#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>

#include <memory>

#include "lib/core/EventLog.h"
#include "lib/journal/PunchJournal.h"
#include "lib/ui/Dialogs.h"
#include "screens/DashboardScreen/History/HistoryPage.h"
#include "support/NextDialogAnswers.h"
#include "support/TestStore.h"

using Answers = std::deque<BoxAnswers::Answer>;
using enum BoxAnswers::Answer;

namespace {

// Stored as the record's api_token by initTestCase and searched for in the saved report, where it
// must not turn up.
const char kToken[] = "tok-HISTORY-SECRET";

// Reads the display text of each cell, so the rows are compared as the operator sees them, numbers
// included.
QStringList row_texts(const QAbstractItemModel* model, int row) {
  QStringList texts;
  for (int column = 0; column < model->columnCount(); ++column) texts << model->index(row, column).data().toString();
  return texts;
}

QStringList column_texts(const QAbstractItemModel* model, int column) {
  QStringList texts;
  for (int row = 0; row < model->rowCount(); ++row) texts << model->index(row, column).data().toString();
  return texts;
}

// A file that can't be opened gives the same empty string as an empty one. Without the Text flag
// the line ends stay as written, which the CSV test needs.
QString file_text(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Answers the page's file boxes with `path` ("" = the operator cancelled) while it lives.
class FileAnswer {
 public:
  explicit FileAnswer(QString path) {
    // The installed function holds a pointer to this object and notes the title before it answers,
    // so a cancelled box is recorded as well.
    set_file_answers_for_tests([this, path](const QString& title, const QString&) {
      titles_ << title;
      return path;
    });
  }
  // Takes the function out again; left installed, it would write into titles_ after this object is
  // gone.
  ~FileAnswer() { set_file_answers_for_tests({}); }
  const QStringList& titles() const { return titles_; }

 private:
  QStringList titles_;
};

}  // namespace

// All slots share one page, journal and log, set up by initTestCase; Qt Test runs the slots in the
// order they are declared. No later slot adds punches or cycles, so the expected counts rest on
// the five punches and two cycles entered there. The page's widgets keep what the last row chose,
// so each test sets the day, terminal or range it depends on.
class HistoryPageTest : public QObject {
  Q_OBJECT

  TestStore store_;
  // Declared ahead of the journal, log and page, so it is destroyed after them and the folder is
  // removed last.
  QTemporaryDir dir_;
  std::shared_ptr<journal::PunchJournal> journal_;
  std::shared_ptr<EventLog> log_;
  std::unique_ptr<HistoryPage> page_;

  // Runs one of the page's reads or writes to its end.
  bool finished(const std::function<void()>& start) {
    // The spy must exist before start() runs, or a loaded signal sent during the call itself would
    // be missed.
    QSignalSpy loaded(page_.get(), &HistoryPage::loaded);
    start();
    // wait() reports only signals that arrive while it waits, so one already counted is looked for
    // first. After 10 seconds without a signal the result is false.
    return loaded.size() > 0 || loaded.wait(10000);
  }

 private slots:
  void initTestCase() {
    QVERIFY(store_.valid() && dir_.isValid());
    // The report test expects this base_url in the report and forbids the api_token beside it.
    TestStore::write_text(
        QStringLiteral(R"({"user": {"name": "Operator", "api_token": "%1"}, "ins": {"service_name": "S"},)"
                       R"( "config": {"base_url": "https://attendance.example.com/", "ips": "127.0.0.2",)"
                       R"( "last_date": "2024-03-05 08:00:00", "reset": "no"}})")
            .arg(kToken));
    journal_ = journal::PunchJournal::open(dir_.filePath("punches.sqlite").toStdString());
    // Three punches fall on 5 March and one each on the 6th and 7th. The last has "push" in place
    // of an address and can be told by its serial only; user "=18" is there for the CSV export.
    journal_->add({
        {"127.0.0.2", "GATE-1", "17", "2024-03-05 08:01:02", 0, 1, "", "pull"},
        {"127.0.0.3", "", "18", "2024-03-05 08:05:00", 0, 1, "", "pull"},
        {"127.0.0.2", "GATE-1", "17", "2024-03-05 17:30:00", 1, 1, "", "pull"},
        {"127.0.0.3", "", "=18", "2024-03-06 07:59:00", 0, 15, "", "pull"},
        {"push", "PUSH-9", "21", "2024-03-07 09:00:00", 0, 1, "", "push"},
    });
    // Covers both punches of user 17 on 5 March, so three of the five stay undelivered, the figure
    // the report test looks for. It has to follow add(), as it marks punches already held.
    journal_->mark_delivered({{"17", "2024-03-05"}}, journal_->last_id(), "2024-03-05 18:00:00");
    // Entered oldest first, so the newest-first table can't come from the order of entry.
    journal_->record_cycle({"2024-03-05 08:10:00", "2024-03-05 08:10:04", 2, 2, 2, 2, "DATA UPLOADED", ""});
    journal_->record_cycle(
        {"2024-03-05 18:00:01", "2024-03-05 18:00:03", 2, 1, 1, 1, "DATA UPLOADED", "127.0.0.3 (no reply to ping)"});
    log_ = std::make_shared<EventLog>(dir_.filePath("zorvik.log").toStdString());
    log_->write("Push cycle ended: DATA UPLOADED");
    // Stands in for the push page with fixed texts; the report test looks for both of them.
    page_ = std::make_unique<HistoryPage>(journal_, log_, [] {
      return HistoryPage::PushPageTexts{"DATA UPLOADED", {"Main Gate (127.0.0.2): read 06:00 PM, 3 records"}};
    });
    page_->resize(900, 500);
    page_->show();
    // The tests of the cycles table and the terminal list read what this load brought in and don't
    // reload.
    QVERIFY(finished([this] { page_->reload(); }));
  }

  void cycles_newestFirst_withEveryColumn_data() {
    QTest::addColumn<int>("row");
    QTest::addColumn<QStringList>("texts");
    // The terminal total and the number read share one column: 2 listed and 1 read show as "1 of
    // 2", with the failed terminal and its reason in the last column.
    QTest::newRow("newest") << 0
                            << QStringList{"2024-03-05 18:00:01", "2024-03-05 18:00:03",         "1 of 2", "1", "1",
                                           "DATA UPLOADED",       "127.0.0.3 (no reply to ping)"};
    QTest::newRow("older")
        << 1 << QStringList{"2024-03-05 08:10:00", "2024-03-05 08:10:04", "2 of 2", "2", "2", "DATA UPLOADED", ""};
  }
  void cycles_newestFirst_withEveryColumn() {
    QFETCH(int, row);
    QFETCH(QStringList, texts);
    const QAbstractItemModel* model = page_->cycles->model();
    QVERIFY(model);
    QCOMPARE(model->rowCount(), 2);
    QCOMPARE(model->headerData(2, Qt::Horizontal).toString(), QStringLiteral("Terminals read"));
    QCOMPARE(row_texts(model, row), texts);
  }

  void terminalChoice_listsEveryTerminalHeld() {
    QStringList names;
    for (int i = 0; i < page_->terminal->count(); ++i) names << page_->terminal->itemText(i);
    // A terminal with an address is listed once by that address, even with two punches and a
    // serial; the pushing one appears by its serial. "All terminals" comes first, which the
    // delivery test relies on when it picks index 0.
    QCOMPARE(names, QStringList({"All terminals", "127.0.0.2", "127.0.0.3", "PUSH-9"}));
  }

  void punchesOfADay_followTheChosenDayAndTerminal_data() {
    QTest::addColumn<QDate>("day");
    QTest::addColumn<QString>("terminal");
    QTest::addColumn<QStringList>("times");
    QTest::addColumn<QString>("note");
    QTest::newRow("every terminal") << QDate(2024, 3, 5) << "All terminals"
                                    << QStringList{"2024-03-05 08:01:02", "2024-03-05 08:05:00", "2024-03-05 17:30:00"}
                                    << "3 punches";
    QTest::newRow("one terminal") << QDate(2024, 3, 5) << "127.0.0.2"
                                  << QStringList{"2024-03-05 08:01:02", "2024-03-05 17:30:00"} << "2 punches";
    QTest::newRow("a pushing terminal by its serial")
        << QDate(2024, 3, 7) << "PUSH-9" << QStringList{"2024-03-07 09:00:00"} << "1 punches";
    QTest::newRow("a day without punches") << QDate(2024, 3, 8) << "All terminals" << QStringList{} << "0 punches";
  }
  void punchesOfADay_followTheChosenDayAndTerminal() {
    QFETCH(QDate, day);
    QFETCH(QString, terminal);
    QFETCH(QStringList, times);
    QFETCH(QString, note);
    page_->day->setDate(day);
    page_->terminal->setCurrentIndex(page_->terminal->findText(terminal));
    // findText gives -1 for a name not in the list; stopping here shows that cause instead of a
    // wrong list of punches later.
    QVERIFY(page_->terminal->currentIndex() >= 0);
    QVERIFY(finished([this] { QTest::mouseClick(page_->show_day, Qt::LeftButton); }));
    QCOMPARE(column_texts(page_->punches->model(), 0), times);
    QCOMPARE(page_->day_note->text(), note);
  }

  void punchRow_saysWhetherItWasDelivered() {
    page_->day->setDate(QDate(2024, 3, 5));
    page_->terminal->setCurrentIndex(0);
    QVERIFY(finished([this] { page_->onClickShowDay(); }));
    const QAbstractItemModel* model = page_->punches->model();
    QCOMPARE(row_texts(model, 0), QStringList({"2024-03-05 08:01:02", "17", "127.0.0.2", "GATE-1", "0", "1", "pull",
                                               "2024-03-05 18:00:00"}));
    // Row 1 is user 18 at 08:05:00, whom the delivery mark for user 17 leaves out.
    QCOMPARE(row_texts(model, 1).last(), QStringLiteral("not yet"));
  }

  void exportCsv_writesThePunchesOfTheRange_data() {
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    QTest::addColumn<QStringList>("users");  // of the lines after the header, in order
    // The apostrophe is added on export: a spreadsheet would otherwise take a cell that begins
    // with "=" for a formula.
    QTest::newRow("one day") << QDate(2024, 3, 6) << QDate(2024, 3, 6) << QStringList{"'=18"};
    // Both ends count: leaving out the first day would lose 17, 18, 17, and leaving out the last
    // would lose 21.
    QTest::newRow("first and last day included")
        << QDate(2024, 3, 5) << QDate(2024, 3, 7) << QStringList{"17", "18", "17", "'=18", "21"};
    // Still a successful export: the file holds the header alone and the status says 0 punches.
    QTest::newRow("a range without punches") << QDate(2024, 4, 1) << QDate(2024, 4, 30) << QStringList{};
  }
  void exportCsv_writesThePunchesOfTheRange() {
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    QFETCH(QStringList, users);
    // Named after the data row, so no row can read a file left by another.
    const QString path = dir_.filePath(QStringLiteral("export-%1.csv").arg(QTest::currentDataTag()));
    page_->export_from->setDate(from);
    page_->export_to->setDate(to);
    FileAnswer answer(path);
    QVERIFY(finished([this] { QTest::mouseClick(page_->export_csv, Qt::LeftButton); }));
    QCOMPARE(answer.titles(), QStringList({"Export CSV"}));
    // Lines must end in CR LF. A header and one punch split into three parts, the last of them
    // empty; with bare LF the file would stay in one piece and fail the next check.
    QStringList lines = file_text(path).split(QStringLiteral("\r\n"));
    QCOMPARE(lines.takeLast(), QString());  // the file ends with a line end
    QCOMPARE(lines.takeFirst(), QStringLiteral("date,time,user_id,terminal,serial,state,verify,source,delivered,"
                                               "delivered_at"));
    QStringList written;
    // Field 2, counted from zero, is user_id. Splitting at commas is enough here, as the date and
    // time before it contain none.
    for (const QString& line : lines) written << line.section(',', 2, 2);
    QCOMPARE(written, users);
    QCOMPARE(page_->status->text(), QStringLiteral("%1 punches exported to %2").arg(users.size()).arg(path));
    QVERIFY(file_text(QString::fromStdString(log_->path())).contains("Exported " + QString::number(users.size())));
  }

  void exportCsv_refusedOrCancelled_writesNothing_data() {
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    QTest::addColumn<QString>("answer");  // the file name the operator gives, "" = cancelled
    QTest::addColumn<QStringList>("boxes");
    QTest::newRow("first day after the last")
        << QDate(2024, 3, 7) << QDate(2024, 3, 5) << "refused.csv" << QStringList{"Not exported"};
    QTest::newRow("file box cancelled") << QDate(2024, 3, 5) << QDate(2024, 3, 7) << "" << QStringList{};
    // "." names the temporary folder itself, which can't be opened as a file, so this row fails at
    // the writing while its dates are in order.
    QTest::newRow("a folder given") << QDate(2024, 3, 5) << QDate(2024, 3, 7) << "." << QStringList{"Not exported"};
  }
  void exportCsv_refusedOrCancelled_writesNothing() {
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    QFETCH(QString, answer);
    QFETCH(QStringList, boxes);
    page_->export_from->setDate(from);
    page_->export_to->setDate(to);
    const QString path = answer.isEmpty() ? QString() : dir_.filePath(answer);
    // Earlier tests have left exports in this folder, so the list is compared with its state just
    // before the click.
    const QStringList before = QDir(dir_.path()).entryList(QDir::Files);
    FileAnswer file(path);
    // One Ok for each box expected; the cancelled row prepares none, since cancelling should pass
    // without a message.
    NextDialogAnswers boxes_answered(Answers(boxes.size(), Ok));
    // Only the folder row gets as far as writing, which ends with the loaded signal. The other two
    // return without it, and waiting for it would run into the 10 second limit.
    if (answer == ".") {
      QVERIFY(finished([this] { page_->onClickExportCsv(); }));
    } else {
      page_->onClickExportCsv();
    }
    QVERIFY(boxes_answered.done());
    QStringList titles;
    for (const auto& box : boxes_answered.seen()) titles << box.title;
    QCOMPARE(titles, boxes);
    QCOMPARE(QDir(dir_.path()).entryList(QDir::Files), before);
  }

  // The report tells what support needs and holds no secret of the record.
  void saveReport_writesOneFile_withoutSecrets_data() {
    QTest::addColumn<QString>("piece");
    QTest::addColumn<bool>("present");
    QTest::newRow("the push page") << "DATA UPLOADED" << true;
    QTest::newRow("a terminal's line") << "Main Gate (127.0.0.2): read 06:00 PM, 3 records" << true;
    QTest::newRow("the newest cycle") << "2024-03-05 18:00:01 - 2024-03-05 18:00:03  read 1 of 2" << true;
    QTest::newRow("the journal's totals") << "Punches held 5, not yet delivered 3" << true;
    QTest::newRow("the log's tail") << "Push cycle ended: DATA UPLOADED" << true;
    QTest::newRow("the server") << "https://attendance.example.com/" << true;
    QTest::newRow("the token") << kToken << false;
  }
  void saveReport_writesOneFile_withoutSecrets() {
    QFETCH(QString, piece);
    QFETCH(bool, present);
    const QString path = dir_.filePath("report.txt");
    // Every row saves to the same name, so the old report is removed first and the text checked
    // below is this row's own.
    QFile::remove(path);
    FileAnswer answer(path);
    QVERIFY(finished([this] { QTest::mouseClick(page_->save_report, Qt::LeftButton); }));
    QCOMPARE(answer.titles(), QStringList({"Save a report for support"}));
    QCOMPARE(page_->status->text(), "Report saved to " + path);
    const QString text = file_text(path);
    // One comparison serves both kinds of row: the piece must be found when present is true and be
    // absent when it is false. A failure prints the whole report.
    QVERIFY2(text.contains(piece) == present, qPrintable(text));
  }

  void everyButton_showsKeyboardFocus() {
    const QList<QPushButton*> buttons = page_->findChildren<QPushButton*>();
    // The fixed count keeps the loop from passing on an empty list and makes a new button fail
    // here until it is looked at.
    QCOMPARE(buttons.size(), 4);
    // Looks at the button's own style sheet; a focus rule set on a parent widget would not count.
    for (QPushButton* button : buttons) QVERIFY2(button->styleSheet().contains(":focus"), qPrintable(button->text()));
  }

  void withoutJournal_thePageSaysSo() {
    // No journal, no log and an empty function for the push page's texts: the page has to cope
    // with all three at once.
    HistoryPage page(nullptr, nullptr, {});
    QSignalSpy loaded(&page, &HistoryPage::loaded);
    page.reload();
    // Checked without waiting, so reload() has to send the signal before it returns, and exactly
    // once.
    QCOMPARE(loaded.size(), 1);
    QCOMPARE(page.status->text(), QStringLiteral("No punch journal is open: nothing to show."));
  }

  // The page goes first, while the journal, log and folder it works with still exist.
  void cleanupTestCase() { page_.reset(); }
};

// The page is a widget and needs a full QApplication, which the guiless variant does not create.
QTEST_MAIN(HistoryPageTest)
#include "tst_history_page.moc"
