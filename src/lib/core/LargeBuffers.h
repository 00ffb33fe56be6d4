#pragma once
// Once at start-up, before any thread: large buffers (a terminal's log as it arrives, the day
// summaries' text) are given back to the system as soon as they are freed. Without it the C
// library raises its threshold for that after the first such buffer and keeps later ones in the
// arenas of the threads that read terminals side by side, so that cycles after the first, a reset
// among them, need ever more memory.
void give_large_buffers_back_at_once();
