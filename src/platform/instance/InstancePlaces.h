#pragma once
// Where an instance keeps its lock file and what its local server is called, from its key.
#include <QString>

namespace instance {

// The lock file that the running instance holds.
QString lock_file_path(const QString& key);
// The name a QLocalServer listens on and a QLocalSocket connects to.
QString server_name(const QString& key);

}  // namespace instance
