#pragma once
// The Exec line of a desktop entry for a program path, quoted and escaped as desktop entry files
// require, so that any path (spaces, quotes, a "%" or "$") reaches the program unchanged.
#include <QString>

namespace autostart {

QString desktop_exec(const QString& program);

}  // namespace autostart
