#pragma once
// The dashboard's History page: the recent push cycles from the punch journal, the punches of a
// chosen day and terminal, the CSV export of a date range and the report for support. The journal
// is read on worker threads and the tables filled on the GUI thread, so a large journal never
// holds the window; each read is bounded (lib/core/HistoryRows). Lays out and forwards only.
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QThread>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class EventLog;
namespace journal {
class PunchJournal;
}

class HistoryPage : public QWidget {
  Q_OBJECT

 public:
  // What the page asks of the dashboard when it writes a report: the push page's texts now.
  struct PushPageTexts {
    std::string status;
    std::vector<std::string> terminal_lines;
  };

  HistoryPage(std::shared_ptr<journal::PunchJournal> journal, std::shared_ptr<EventLog> log,
              std::function<PushPageTexts()> push_page, QWidget* parent = nullptr);
  // Waits for reads that are still running.
  ~HistoryPage() override;

  QTabWidget* tabs = nullptr;
  QTableView* cycles = nullptr;
  QPushButton* refresh = nullptr;
  QDateEdit* day = nullptr;
  QComboBox* terminal = nullptr;
  QPushButton* show_day = nullptr;
  QTableView* punches = nullptr;
  QLabel* day_note = nullptr;
  QDateEdit* export_from = nullptr;
  QDateEdit* export_to = nullptr;
  QPushButton* export_csv = nullptr;
  QPushButton* save_report = nullptr;
  QLabel* status = nullptr;

  // True while a read or a write of the page runs on its worker.
  bool busy() const;

 signals:
  // A read or write of the page has ended and its outcome is shown.
  void loaded();

 public slots:
  // Reads the cycles and the terminals held again (the dashboard calls it when the page is shown
  // and after each cycle).
  void reload();
  void onClickShowDay();
  void onClickExportCsv();
  void onClickSaveReport();

 private:
  void build();
  // Runs `work` on a worker thread; `done` then runs on the GUI thread while the page exists.
  void run_off_gui(std::function<std::function<void()>()> work);
  void say(const QString& text);

  std::shared_ptr<journal::PunchJournal> journal_;
  std::shared_ptr<EventLog> log_;
  std::function<PushPageTexts()> push_page_;
  std::vector<std::unique_ptr<QThread>> workers_;
};
