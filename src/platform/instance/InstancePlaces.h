#pragma once
// Where the instance of one settings location keeps its lock, what its local server is called
// and where it notes that name for later starts. Everything follows from the settings location
// (`scope`), so two starts with the same settings meet whatever else differs between them (their
// runtime folders, their working folders, the drive they were started from).
#include <QString>

namespace instance {

// The lock file that the running instance holds: on Linux beside the settings file, on Windows in
// the user's local application data folder of the settings.
QString lock_file_path(const QString& scope);
// The file in which the running instance notes the full name of its server, beside the lock, so
// that a later start whose runtime folder differs still reaches it.
QString server_note_path(const QString& scope);
// The name a QLocalServer listens on: a socket in the user's runtime folder on Linux, a named
// pipe of this user on Windows.
QString server_name(const QString& scope);

}  // namespace instance
