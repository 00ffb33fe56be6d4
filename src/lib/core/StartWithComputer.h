#pragma once
// Starting the client when the operator signs in to this computer. The desktop's entry is the
// switch itself; the stored record remembers the operator's choice in `config.autostart`, "yes"
// or "no", absent until a first sign-in or a choice on the settings page.
#include <QString>

#include "platform/json/JsonText.h"

enum class AutostartChoice { Unset, On, Off };

AutostartChoice autostart_choice(const jsontext::Json& record);

// The desktop's entry for this client is there.
bool starts_with_computer();

// After a successful sign-in: when no choice is stored yet, writes the entry for this program and
// stores "yes". A choice already stored is left as it is. An entry that cannot be written stores
// nothing (the next sign-in tries again) and is reported through the return value only: the
// sign-in goes on. Returns the error's message, empty when there was none.
QString start_with_computer_after_sign_in();

// The switch on the settings page: writes or removes the entry, then stores "yes" or "no".
// Throws (autostart::AutostartError, StoredRecordError) with nothing stored when either fails.
void choose_start_with_computer(bool on);
