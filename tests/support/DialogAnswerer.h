#pragma once
// Answers the application-modal boxes that the code under test opens, in order, and records
// what each box said. Polls from the GUI thread's event loop; never sleeps. For boxes that are
// not opened through lib/ui/Dialogs.h (NextDialogAnswers answers those before they open), and for
// tests of the real boxes themselves.
#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <deque>
#include <vector>

#include "support/BoxAnswers.h"

class DialogAnswerer : public QObject, public BoxAnswers {
 public:
  explicit DialogAnswerer(std::deque<Answer> answers) : answers_(std::move(answers)) {
    connect(&poll_, &QTimer::timeout, this, &DialogAnswerer::answer);
    poll_.start(5);
  }

  const std::vector<SeenBox>& seen() const { return seen_; }
  bool done() const { return answers_.empty(); }

 private:
  void answer() {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || answers_.empty()) return;
    seen_.push_back({box->windowTitle(), box->text(), box->icon(), box->standardButtons()});
    const Answer next = answers_.front();
    answers_.pop_front();
    switch (next) {
      case Yes: box->button(QMessageBox::Yes)->click(); break;
      case No: box->button(QMessageBox::No)->click(); break;
      case Ok: box->button(QMessageBox::Ok)->click(); break;
      case Close: box->reject(); break;
    }
  }

  std::deque<Answer> answers_;
  std::vector<SeenBox> seen_;
  QTimer poll_;
};
