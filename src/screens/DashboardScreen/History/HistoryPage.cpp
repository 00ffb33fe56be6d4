/*
 * Shows and exports what the punch journal holds, through one pattern shared by the page's
 * actions. A slot reads its inputs from the widgets on the GUI thread, then gives run_off_gui a
 * work function that touches only the journal, the log and files. That function returns a closure
 * holding the outcome, success or failure, which is posted back to the GUI thread to fill the
 * widgets, after which loaded() is emitted. Workers capture their own shared pointers to the
 * journal and log, and the destructor waits for the threads.
 */
#include "screens/DashboardScreen/History/HistoryPage.h"

#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>

#include "lib/core/Clock.h"
#include "lib/core/EventLog.h"
#include "lib/core/GuiThread.h"
#include "lib/core/HistoryRows.h"
#include "lib/core/PunchCsv.h"
#include "lib/core/SupportReport.h"
#include "lib/journal/PunchJournal.h"
#include "lib/ui/Dialogs.h"
#include "lib/ui/FocusRule.h"
#include "models/TableModel.h"

namespace {

// Year first and zero-padded, so comparing two of these texts also compares the dates:
// "2024-02-09" sorts before "2024-02-10". onClickExportCsv relies on this.
constexpr char kDateForm[] = "yyyy-MM-dd";

QString all_terminals() { return QStringLiteral("All terminals"); }

std::string date_text(const QDateEdit* edit) { return edit->date().toString(kDateForm).toStdString(); }

// Replaces the view's model. setModel does not delete the previous one, which would otherwise stay
// alive as the view's child after every refresh; on the first call it is null and the delete does
// nothing.
void show_rows(QTableView* view, TextRows rows, std::vector<std::string> headers) {
  QAbstractItemModel* old = view->model();
  view->setModel(new TableModel(std::move(rows), std::move(headers), view));
  delete old;
  view->resizeColumnsToContents();
}

// The layout makes the widgets children of the row, and the stretch at the end keeps them together
// on the left.
QWidget* row_of(std::initializer_list<QWidget*> widgets) {
  auto* row = new QWidget;
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  for (QWidget* widget : widgets) layout->addWidget(widget);
  layout->addStretch();
  return row;
}

}  // namespace

HistoryPage::HistoryPage(std::shared_ptr<journal::PunchJournal> journal, std::shared_ptr<EventLog> log,
                         std::function<PushPageTexts()> push_page, QWidget* parent)
    : QWidget(parent), journal_(std::move(journal)), log_(std::move(log)), push_page_(std::move(push_page)) {
  setObjectName(QStringLiteral("history"));
  build();
  make_focus_visible(this);
  connect(refresh, &QPushButton::clicked, this, &HistoryPage::reload);
  connect(show_day, &QPushButton::clicked, this, &HistoryPage::onClickShowDay);
  connect(export_csv, &QPushButton::clicked, this, &HistoryPage::onClickExportCsv);
  connect(save_report, &QPushButton::clicked, this, &HistoryPage::onClickSaveReport);
}

HistoryPage::~HistoryPage() {
  // Destroying a QThread that still runs ends the program, so each is waited for first. Closures
  // still queued for the GUI thread then find their QPointer null and do nothing.
  for (const auto& worker : workers_) worker->wait();
}

void HistoryPage::build() {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  tabs = new QTabWidget;
  layout->addWidget(tabs);
  status = new QLabel;
  status->setWordWrap(true);
  status->setTextFormat(Qt::PlainText);
  status->setObjectName(QStringLiteral("historyStatus"));
  layout->addWidget(status);

  auto* cycles_tab = new QWidget;
  auto* cycles_layout = new QVBoxLayout(cycles_tab);
  cycles = new QTableView;
  cycles->setObjectName(QStringLiteral("historyCycles"));
  refresh = new QPushButton(QStringLiteral("Refresh"));
  cycles_layout->addWidget(cycles);
  cycles_layout->addWidget(row_of({refresh}));
  tabs->addTab(cycles_tab, QStringLiteral("Push cycles"));

  auto* day_tab = new QWidget;
  auto* day_layout = new QVBoxLayout(day_tab);
  day = new QDateEdit(now_local().date());
  day->setDisplayFormat(kDateForm);
  day->setCalendarPopup(true);
  terminal = new QComboBox;
  terminal->setMinimumWidth(200);
  terminal->addItem(all_terminals());
  show_day = new QPushButton(QStringLiteral("Show"));
  day_note = new QLabel;
  punches = new QTableView;
  punches->setObjectName(QStringLiteral("historyPunches"));
  day_layout->addWidget(row_of(
      {new QLabel(QStringLiteral("Day")), day, new QLabel(QStringLiteral("Terminal")), terminal, show_day, day_note}));
  day_layout->addWidget(punches);
  tabs->addTab(day_tab, QStringLiteral("Punches of a day"));

  auto* export_tab = new QWidget;
  auto* export_layout = new QVBoxLayout(export_tab);
  // The range offered starts 30 days back: on 31 March it begins at 1 March.
  export_from = new QDateEdit(now_local().date().addDays(-30));
  export_to = new QDateEdit(now_local().date());
  for (QDateEdit* edit : {export_from, export_to}) {
    edit->setDisplayFormat(kDateForm);
    edit->setCalendarPopup(true);
  }
  export_csv = new QPushButton(QStringLiteral("Export CSV"));
  export_layout->addWidget(row_of({new QLabel(QStringLiteral("Punches from")), export_from,
                                   new QLabel(QStringLiteral("to")), export_to, export_csv}));
  save_report = new QPushButton(QStringLiteral("Save a report for support"));
  export_layout->addWidget(row_of({save_report}));
  export_layout->addWidget(new QLabel(QStringLiteral(
      "The report holds the versions, the settings (passwords, tokens and keys masked), the terminals' last "
      "states, the last push cycles and the end of the event log.")));
  // The label was made inline, so it is fetched back as the layout's last item. This has to come
  // before addStretch, since a stretch item has no widget.
  export_layout->itemAt(export_layout->count() - 1)->widget()->setProperty("wordWrap", true);
  export_layout->addStretch();
  tabs->addTab(export_tab, QStringLiteral("Export and report"));
}

// Finished threads stay in the list until the next run_off_gui, hence the check of each one. False
// does not yet mean that the outcome is on screen, as its closure may still be queued; loaded()
// tells that.
bool HistoryPage::busy() const {
  return std::any_of(workers_.begin(), workers_.end(), [](const auto& worker) { return !worker->isFinished(); });
}

// An exception leaving `work` would end the program from the worker thread, so the callers catch
// std::exception inside it and return a closure that shows the message.
void HistoryPage::run_off_gui(std::function<std::function<void()>()> work) {
  // Drops the threads that have ended, so the list does not grow with every action.
  std::erase_if(workers_, [](const auto& worker) { return worker->isFinished(); });
  const QPointer<HistoryPage> self(this);
  std::unique_ptr<QThread> worker(QThread::create([self, work] {
    std::function<void()> then = work();
    post_to_gui([self, then] {
      // Checked on the GUI thread, where the page is also destroyed, so it cannot vanish between
      // this test and the calls below.
      if (!self) return;
      then();
      emit self->loaded();
    });
  }));
  worker->start();
  workers_.push_back(std::move(worker));
}

void HistoryPage::say(const QString& text) { status->setText(text); }

void HistoryPage::reload() {
  if (!journal_) {
    say(QStringLiteral("No punch journal is open: nothing to show."));
    emit loaded();
    return;
  }
  // The worker's own copy keeps the journal alive for as long as the read lasts.
  const auto journal = journal_;
  run_off_gui([this, journal]() -> std::function<void()> {
    try {
      TextRows rows = cycle_rows(journal->recent_cycles(kHistoryCycles));
      std::vector<std::string> names = journal->terminals();
      return [this, rows = std::move(rows), names = std::move(names)]() mutable {
        show_rows(cycles, std::move(rows), cycle_headers());
        // The choice is remembered by name because clear() drops it and positions may shift. If
        // the name is no longer held, findText gives -1 and max turns that into 0, "All
        // terminals".
        const QString chosen = terminal->currentText();
        terminal->clear();
        terminal->addItem(all_terminals());
        for (const std::string& name : names) terminal->addItem(QString::fromStdString(name));
        terminal->setCurrentIndex(std::max(0, terminal->findText(chosen)));
        // Clears an earlier message, such as a failed read.
        say(QString());
      };
    } catch (const std::exception& error) {
      const QString why = QString::fromUtf8(error.what());
      return [this, why] { say(QStringLiteral("The history could not be read: %1").arg(why)); };
    }
  });
}

void HistoryPage::onClickShowDay() {
  // Without a journal, reload shows the message for that case and emits loaded().
  if (!journal_) return reload();
  const std::string date = date_text(day);
  // Index 0 is "All terminals" and -1 is no selection; both are passed on as an empty name.
  const std::string chosen = terminal->currentIndex() <= 0 ? std::string() : terminal->currentText().toStdString();
  const auto journal = journal_;
  run_off_gui([this, journal, date, chosen]() -> std::function<void()> {
    try {
      DayPunches found = day_punches(*journal, date, chosen);
      return [this, found = std::move(found)]() mutable {
        // Counted before the rows are moved into the table. With 12 punches held and 10 rows
        // returned the note reads "12 punches, the first 10 shown".
        const std::size_t shown = found.rows.size();
        day_note->setText(shown < found.held
                              ? QStringLiteral("%1 punches, the first %2 shown").arg(found.held).arg(shown)
                              : QStringLiteral("%1 punches").arg(found.held));
        show_rows(punches, std::move(found.rows), punch_headers());
      };
    } catch (const std::exception& error) {
      const QString why = QString::fromUtf8(error.what());
      return [this, why] { say(QStringLiteral("The punches could not be read: %1").arg(why)); };
    }
  });
}

void HistoryPage::onClickExportCsv() {
  if (!journal_) return reload();
  const std::string from = date_text(export_from);
  const std::string to = date_text(export_to);
  // Equal days pass, so a single day can be exported.
  if (from > to) {
    show_failure(QStringLiteral("Not exported"), QStringLiteral("The first day comes after the last one."));
    return;
  }
  const QString suggested = QDir::home().filePath(
      QStringLiteral("punches-%1-to-%2.csv").arg(QString::fromStdString(from), QString::fromStdString(to)));
  const QString path = ask_file_to_save(QStringLiteral("Export CSV"), suggested, QStringLiteral("CSV files (*.csv)"));
  // An empty path means the dialog was cancelled.
  if (path.isEmpty()) return;
  say(QStringLiteral("Exporting..."));
  const auto journal = journal_;
  const auto log = log_;
  run_off_gui([this, journal, log, from, to, path]() -> std::function<void()> {
    try {
      // The writer supplies `visit` and the journal calls it for the punches in the range.
      // Capturing by reference works because both calls end within this statement.
      const std::size_t written = write_punch_csv_from(path.toStdString(), [&](const auto& visit) {
        journal->each_punch_between(from, to, visit);
      });
      if (log)
        log->write("Exported " + std::to_string(written) + " punches of " + from + " to " + to + " to " +
                   path.toStdString());
      return [this, written, path] { say(QStringLiteral("%1 punches exported to %2").arg(written).arg(path)); };
    } catch (const std::exception& error) {
      const QString why = QString::fromUtf8(error.what());
      // Removes "Exporting..." before the dialog opens, so the page does not seem to be still at
      // work behind it.
      return [this, why] {
        say(QString());
        show_failure(QStringLiteral("Not exported"), why);
      };
    }
  });
}

void HistoryPage::onClickSaveReport() {
  const QString suggested = QDir::home().filePath(
      QStringLiteral("zorvik-report-%1.txt").arg(now_local().toString(QStringLiteral("yyyyMMdd-HHmmss"))));
  const QString path = ask_file_to_save(QStringLiteral("Save a report for support"), suggested,
                                        QStringLiteral("Text files (*.txt)"));
  if (path.isEmpty()) return;
  // Asked for here, on the GUI thread, and handed to the worker as a copy, because these are the
  // dashboard's texts.
  const PushPageTexts texts = push_page_ ? push_page_() : PushPageTexts{};
  say(QStringLiteral("Writing the report..."));
  const auto journal = journal_;
  const auto log = log_;
  run_off_gui([this, journal, log, texts, path]() -> std::function<void()> {
    try {
      // Either pointer is null when the page was made without that object. The captured shared
      // pointers keep the objects alive during the call.
      SupportFacts facts = gather_support_facts(journal.get(), log.get());
      // The push page's texts are added after gathering, since that call returns a whole new set
      // of facts.
      facts.push_status = texts.status;
      facts.terminal_lines = texts.terminal_lines;
      write_private_text_file(path.toStdString(), support_report_text(facts));
      if (log) log->write("Report for support saved to " + path.toStdString());
      return [this, path] { say(QStringLiteral("Report saved to %1").arg(path)); };
    } catch (const std::exception& error) {
      const QString why = QString::fromUtf8(error.what());
      return [this, why] {
        say(QString());
        show_failure(QStringLiteral("Report not saved"), why);
      };
    }
  });
}
