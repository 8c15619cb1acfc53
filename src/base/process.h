// Processes of this host.
#pragma once

#include <sys/types.h>

namespace host {

// Whether no process pid exists on this host any more (so what it left may go); never
// for this process.
bool ProcessGone(pid_t pid);

}  // namespace host
