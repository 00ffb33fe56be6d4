#pragma once
// Folders and files the client makes for what only its user may read (the settings file, the punch
// journal, the event log).
#include <QFile>
#include <QString>

namespace files {

constexpr QFile::Permissions kOwnerOnlyFolder = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
constexpr QFile::Permissions kOwnerOnlyFile = QFile::ReadOwner | QFile::WriteOwner;

// Creates the folders missing on the way to `folder`, outermost first, each for its owner only
// (0700). A folder that exists already is left as it is: it may not be ours, or be as its owner
// wants it. Returns the first folder that could not be made (the rest are not tried), or "" when
// `folder` is there.
QString create_owner_only_folders(const QString& folder);

}  // namespace files
