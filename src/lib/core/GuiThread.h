#pragma once
// Which thread is the GUI thread, and handing widget work from any thread to it.
#include <functional>

// True on the thread that runs the application's event loop; false without an application.
bool on_gui_thread();

// Called first by the entry points that touch widgets directly (the field error binder, the
// message boxes, the device list fill): a contract check (lib/core/ContractCheck.h), so another
// thread calling one of them stops the process in strict mode, naming `entry`, and is logged
// otherwise.
void assert_gui_thread(const char* entry);

// Queues `work` on the GUI thread's event loop and returns at once. Work queued from one thread
// runs in the order it was queued. Dropped when no application object exists.
void post_to_gui(std::function<void()> work);

// Runs `work` on the GUI thread and waits for it to finish. Runs it directly when called on the
// GUI thread. Returns false without running it (or without waiting for the end of it) when the
// application is shutting down, so that a worker never waits for an event loop that is gone.
bool run_on_gui(std::function<void()> work);
