#pragma once
// Hands widget work from any thread to the GUI thread.
#include <functional>

// True on the thread that runs the application's event loop (false before it exists).
bool on_gui_thread();

// Queues `work` on the GUI thread's event loop and returns at once. Work queued from one thread
// runs in the order it was queued. Dropped when no application object exists.
void post_to_gui(std::function<void()> work);

// Runs `work` on the GUI thread and waits for it to finish. Runs it directly when called on the
// GUI thread. Returns false without running it (or without waiting for the end of it) when the
// application is shutting down, so that a worker never waits for an event loop that is gone.
bool run_on_gui(std::function<void()> work);
