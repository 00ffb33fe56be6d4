#pragma once
// Where the client's images are looked for: the working directory first (a checkout of the
// sources), then the program's own folder (the Windows installation, whatever folder the client
// was started in), then the data folder of an installed client, <prefix>/share/zorvik beside the
// <prefix>/bin that holds the program.
#include <QString>
#include <QStringList>

QStringList asset_folders();

// The first of `folders` that holds the file `relative` ("assets/common/logo.jpg"), as an
// absolute path; empty when none does.
QString find_asset(const QString& relative, const QStringList& folders = asset_folders());
