#pragma once
// The dashboard's message boxes: application-modal, without an owner window. GUI thread only.
#include <QString>

// "Confirmation" / "Do you want to proceed?" with Yes and No; true only for Yes.
bool confirm_change();
// A notice with the information icon and one OK button, after a change was stored.
void show_notice(const QString& title, const QString& text);
// A warning with one OK button, for a change that could not be stored.
void show_failure(const QString& title, const QString& text);
