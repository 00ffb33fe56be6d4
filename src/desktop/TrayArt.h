#pragma once
// The three looks of the tray icon: the client's clock badge in green (every terminal read, the
// service holds the punches), amber (a terminal of the list was not read) or red (failing).
#include <QColor>
#include <QIcon>

#include "lib/core/CycleOutcome.h"

// The badge's fill colour for `health`.
QColor tray_colour(CycleHealth health);

// Drawn at run time at the sizes trays ask for (16 to 64 pixels).
QIcon tray_icon(CycleHealth health);
