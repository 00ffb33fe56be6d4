#pragma once
// The dashboard's message boxes: application-modal, without an owner window. GUI thread only.
#include <QMessageBox>
#include <QString>

#include <functional>
#include <string>
#include <vector>

// "Confirmation" / "Do you want to proceed?" with Yes and No; true only for Yes.
bool confirm_change();
// A notice with the information icon and one OK button, after a change was stored.
void show_notice(const QString& title, const QString& text);
// A warning with one OK button, for a change that could not be stored.
void show_failure(const QString& title, const QString& text);
// "Check the address list": names the pieces that will find no terminal and offers to go on
// (`proceed`, e.g. "Save anyway") or to edit the list; true only for going on.
bool confirm_address_problems(const std::vector<std::string>& problems, const QString& proceed);

// "Log out" / "Log out? The client stops uploading until someone signs in again." with Yes and
// No, No the default; true only for Yes.
bool confirm_logout();
// The desktop's file box for a file to write, starting at `suggested`; "" when the operator
// cancelled.
QString ask_file_to_save(const QString& title, const QString& suggested, const QString& filter);

// What one of these boxes shows.
struct DialogContent {
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QString title;
  QString text;
  QMessageBox::StandardButtons buttons;
};
// Answers a box in place of the operator: the button pressed, or QMessageBox::NoButton for a box
// closed without pressing one.
using DialogAnswerSource = std::function<QMessageBox::StandardButton(const DialogContent&)>;

// Test seam, for tests only: while a source is set, these boxes never open and each one takes
// its answer from the source; an empty source opens them again. Production code never calls it.
void set_dialog_answers_for_tests(DialogAnswerSource source);

// Test seam, for tests only: while set, ask_file_to_save opens no box and returns what the source
// gives for (title, suggested); an empty source opens the box again.
using FileAnswerSource = std::function<QString(const QString& title, const QString& suggested)>;
void set_file_answers_for_tests(FileAnswerSource source);
