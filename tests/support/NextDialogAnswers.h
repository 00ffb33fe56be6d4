#pragma once
// Answers the client's own boxes (lib/ui/Dialogs.h) before they open: the answers given go, in
// order, to the next boxes, and each box is noted. While this object lives no such box opens. A
// box that finds no answer left, or is answered with a button it does not have, counts as closed
// and is noted as unexpected, so the test sees it instead of hanging on it. One at a time: the
// end of one lets the boxes open again.
#include <deque>
#include <vector>

#include "lib/ui/Dialogs.h"
#include "support/BoxAnswers.h"

class NextDialogAnswers : public BoxAnswers {
 public:
  explicit NextDialogAnswers(std::deque<Answer> answers) : answers_(std::move(answers)) {
    set_dialog_answers_for_tests([this](const DialogContent& box) { return answer(box); });
  }
  ~NextDialogAnswers() { set_dialog_answers_for_tests({}); }
  NextDialogAnswers(const NextDialogAnswers&) = delete;
  NextDialogAnswers& operator=(const NextDialogAnswers&) = delete;

  const std::vector<SeenBox>& seen() const { return seen_; }
  // Every answer was used, each on a box that has its button, and no box came without one.
  bool done() const { return answers_.empty() && !unexpected_; }

 private:
  QMessageBox::StandardButton answer(const DialogContent& box) {
    seen_.push_back({box.title, box.text, box.icon, box.buttons});
    if (answers_.empty()) {
      unexpected_ = true;
      return QMessageBox::NoButton;
    }
    const Answer next = answers_.front();
    answers_.pop_front();
    const QMessageBox::StandardButton button = next == Yes  ? QMessageBox::Yes
                                               : next == No ? QMessageBox::No
                                               : next == Ok ? QMessageBox::Ok
                                                            : QMessageBox::NoButton;
    if (button != QMessageBox::NoButton && !box.buttons.testFlag(button)) {
      unexpected_ = true;
      return QMessageBox::NoButton;
    }
    return button;
  }

  std::deque<Answer> answers_;
  std::vector<SeenBox> seen_;
  bool unexpected_ = false;
};
