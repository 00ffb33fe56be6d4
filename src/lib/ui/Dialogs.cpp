/*
 * Opens the message boxes and the save-file box. Each box function first calls assert_gui_thread,
 * then takes its answer from a test source if one is set, and opens the real box only otherwise.
 * Boxes with standard button labels share run_box; the two with their own labels build the box
 * themselves and so repeat the test for a source. The confirmations compare the answer with Yes,
 * so a box closed without a choice counts as a no.
 */
#include "lib/ui/Dialogs.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QStringList>

#include <utility>

#include "lib/core/GuiThread.h"

namespace {

// Boxes open on the GUI thread only, so the source is read and set there.
DialogAnswerSource& answer_source_for_tests() {
  // Empty until a test sets it, and an empty std::function tests false, so the real boxes open by
  // default.
  static DialogAnswerSource source;
  return source;
}

FileAnswerSource& file_source_for_tests() {
  static FileAnswerSource source;
  return source;
}

// Both paths give the value of a standard button, so callers compare the result the same way for a
// source and for a real box.
int run_box(QMessageBox::Icon icon, const QString& title, const QString& text, QMessageBox::StandardButtons buttons) {
  if (const auto& source = answer_source_for_tests()) return source({icon, title, text, buttons});
  QMessageBox box(icon, title, text, buttons);
  box.setWindowModality(Qt::ApplicationModal);
  return box.exec();
}

}  // namespace

// Sets the source without a lock or a thread check, so the caller must be on the GUI thread.
void set_dialog_answers_for_tests(DialogAnswerSource source) { answer_source_for_tests() = std::move(source); }

// Separate from the message box source: a test that reaches both kinds of box has to set both.
void set_file_answers_for_tests(FileAnswerSource source) { file_source_for_tests() = std::move(source); }

bool confirm_change() {
  assert_gui_thread("confirm_change");
  return run_box(QMessageBox::Question, QStringLiteral("Confirmation"), QStringLiteral("Do you want to proceed?"),
                 QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

void show_notice(const QString& title, const QString& text) {
  assert_gui_thread("show_notice");
  run_box(QMessageBox::Information, title, text, QMessageBox::Ok);
}

void show_failure(const QString& title, const QString& text) {
  assert_gui_thread("show_failure");
  run_box(QMessageBox::Warning, title, text, QMessageBox::Ok);
}

bool confirm_address_problems(const std::vector<std::string>& problems, const QString& proceed) {
  assert_gui_thread("confirm_address_problems");
  QStringList lines;
  // Problems "a" and "b" become the lines "- a" and "- b".
  for (const std::string& problem : problems) lines << QStringLiteral("- ") + QString::fromStdString(problem);
  const QString title = QStringLiteral("Check the address list");
  const QString text = QStringLiteral(
                           "These pieces of the address list will find no terminal:\n%1\n\n"
                           "Addresses are separated by '=' only (eg: 192.168.0.1=192.168.0.2).")
                           .arg(lines.join(QLatin1Char('\n')));
  if (const auto& source = answer_source_for_tests()) {
    // DialogContent has no button labels, so a source doesn't see `proceed`.
    return source({QMessageBox::Warning, title, text, QMessageBox::Yes | QMessageBox::No}) == QMessageBox::Yes;
  }
  QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::Yes | QMessageBox::No);
  // Only the labels change; the buttons stay the standard Yes and No, which the comparison with
  // Yes at the end relies on.
  box.button(QMessageBox::Yes)->setText(proceed);
  box.button(QMessageBox::No)->setText(QStringLiteral("Edit"));
  // Enter on an unread warning leads back to editing and doesn't go on with the doubtful
  // addresses.
  box.setDefaultButton(QMessageBox::No);
  box.setWindowModality(Qt::ApplicationModal);
  return box.exec() == QMessageBox::Yes;
}

bool confirm_logout() {
  assert_gui_thread("confirm_logout");
  const QString title = QStringLiteral("Log out");
  const QString text = QStringLiteral("Log out? The client stops uploading until someone signs in again.");
  if (const auto& source = answer_source_for_tests()) {
    // Title, text and buttons are passed as in the real box below; a change to one has to be made
    // in both.
    return source({QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No}) == QMessageBox::Yes;
  }
  QMessageBox box(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No);
  box.button(QMessageBox::Yes)->setText(QStringLiteral("Log out"));
  box.button(QMessageBox::No)->setText(QStringLiteral("Stay signed in"));
  // Enter or Space on the box without a choice keeps the operator signed in.
  box.setDefaultButton(QMessageBox::No);
  box.setWindowModality(Qt::ApplicationModal);
  return box.exec() == QMessageBox::Yes;
}

QString ask_file_to_save(const QString& title, const QString& suggested, const QString& filter) {
  assert_gui_thread("ask_file_to_save");
  // The source isn't given `filter`, so tests can't check it here.
  if (const auto& source = file_source_for_tests()) return source(title, suggested);
  return QFileDialog::getSaveFileName(nullptr, title, suggested, filter);
}
