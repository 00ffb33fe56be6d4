#pragma once
// The entry through which the desktop starts a program when the user signs in to this computer:
// on Linux desktops a file in $XDG_CONFIG_HOME/autostart, on Windows a value of the user's Run key.
#include <QString>

#include <stdexcept>

namespace autostart {

// The command-line switch the entry adds: a client started with the computer stays in the tray.
inline constexpr char kBackgroundSwitch[] = "--background";

class AutostartError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The entry is there and not switched off.
bool is_on();
// Writes the entry so that `program` (an absolute path) starts at sign-in, replacing an older one.
void turn_on(const QString& program);
// Removes the entry; nothing to do when there is none.
void turn_off();
// Where the entry lives, for messages to the operator.
QString entry_location();

}  // namespace autostart
