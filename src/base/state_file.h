// Files of the program's own outside the drives: its state folder, where the restore log
// lives.
#pragma once

#include <string>
#include <string_view>

#include "base/failure.h"

namespace host {

// $XDG_STATE_HOME/miraloft when XDG_STATE_HOME is an absolute path, else
// $HOME/.local/state/miraloft; empty when neither can be had.
std::string StateFolder();

// Appends text to the file name in the state folder, making the folder (mode 0700) and
// the file (0600) when missing. path is the file's path either way (empty without a
// state folder). Only the user's own is written to: the folder must be the user's and
// writable by no one else, the file a regular file of the user's, neither a symbolic
// link (nor is a FIFO waited on). A failure says why, of the file ("is a symbolic
// link", "its folder is writable by others", "writing it" with the error). The file is
// held open for the next append while its path still names it; removed or replaced
// meanwhile (its folder too), it is made and looked at again.
Failure AppendStateFile(const char* name, std::string_view text, std::string& path);

// The local date and time as "YYYY-MM-DD hh:mm:ss".
std::string LocalTimestamp();

}  // namespace host
