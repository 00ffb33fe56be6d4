#pragma once
// The one source of "now" for every time the client shows or stores.
#include <QDateTime>

using NowSource = QDateTime (*)();

// The current local time, read through the source set below (the system clock by default).
QDateTime now_local();

// Test seam, for tests only: replaces the source of now_local(); nullptr restores the system
// clock. Production code never calls it.
void set_now_source_for_tests(NowSource source);
