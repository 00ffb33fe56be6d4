#pragma once
// Time texts. Shown to the operator: "%Y-%m-%d %I:%M %p" with AM/PM in English whatever the
// locale. Stored and sent: "%Y-%m-%d %H:%M:%S". Both in local time without a zone.
#include <QDateTime>
#include <QString>

// "2024-03-05 05:07 PM"
QString operator_time_text(const QDateTime& time);
// "Last Push: 2024-03-05 05:07 PM", as the push page's lastUpdate shows it.
QString last_push_text(const QDateTime& time);
// "2024-03-05 17:07:09", the form of the stored watermark.
QString watermark_text(const QDateTime& time);
