#pragma once
// The folder of the client's own files beside the settings (the event log, the punch journal):
// the application data folder of organisation "Company", application "Veltrane" ($XDG_DATA_HOME
// or ~/.local/share on Linux, the local application data folder on Windows).
#include <string>

std::string data_folder();

// Creates `folder` and the folders missing on the way, each for its owner only (0700); a folder
// that exists keeps its mode. Returns false when it could not be made.
bool make_private_folder(const std::string& folder);
