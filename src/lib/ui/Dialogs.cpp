#include "lib/ui/Dialogs.h"

#include <utility>

namespace {

// Boxes open on the GUI thread only, so the source is read and set there.
DialogAnswerSource& answer_source_for_tests() {
  static DialogAnswerSource source;
  return source;
}

int run_box(QMessageBox::Icon icon, const QString& title, const QString& text, QMessageBox::StandardButtons buttons) {
  if (const auto& source = answer_source_for_tests()) return source({icon, title, text, buttons});
  QMessageBox box(icon, title, text, buttons);
  box.setWindowModality(Qt::ApplicationModal);
  return box.exec();
}

}  // namespace

void set_dialog_answers_for_tests(DialogAnswerSource source) { answer_source_for_tests() = std::move(source); }

bool confirm_change() {
  return run_box(QMessageBox::Question, QStringLiteral("Confirmation"), QStringLiteral("Do you want to proceed?"),
                 QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

void show_notice(const QString& title, const QString& text) {
  run_box(QMessageBox::Information, title, text, QMessageBox::Ok);
}

void show_failure(const QString& title, const QString& text) {
  run_box(QMessageBox::Warning, title, text, QMessageBox::Ok);
}
