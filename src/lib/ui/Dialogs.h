#pragma once
// The dashboard's message boxes: application-modal, without an owner window. GUI thread only.
#include <QString>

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
