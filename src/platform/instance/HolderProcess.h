#pragma once
// What a later start does with the process that holds the instance, by its process id.
#include <QtGlobal>

namespace instance {

// Lets that process bring its window to the front when asked to show it (Windows hands the
// foreground only to a process the foreground process allows; elsewhere nothing to do).
void allow_to_take_foreground(qint64 pid);

// Waits until that process has ended, at most `timeout_ms`. True once it is gone (also when it was
// gone before); false while it still runs.
bool wait_for_end(qint64 pid, int timeout_ms);

}  // namespace instance
