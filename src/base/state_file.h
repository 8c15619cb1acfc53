// Files of the program's own outside the drives: its state folder, where the restore log
// lives.
#pragma once

#include <string>
#include <string_view>

namespace host {

// $XDG_STATE_HOME/miraloft when XDG_STATE_HOME is an absolute path, else
// $HOME/.local/state/miraloft; empty when neither can be had.
std::string StateFolder();

// Appends text to the file name in the state folder, making the folder (mode 0700) and
// the file (0600) when missing. path is the file's path either way (empty without a
// state folder). False when it could not be written whole.
bool AppendStateFile(const char* name, std::string_view text, std::string& path);

// The local date and time as "YYYY-MM-DD hh:mm:ss".
std::string LocalTimestamp();

}  // namespace host
