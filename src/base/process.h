// Processes of this host.
#pragma once

#include <sys/types.h>

namespace host {

// Whether no process pid exists on this host any more (so what it left may go); never
// for this process.
bool ProcessGone(pid_t pid);

// Makes a large buffer (an image container read whole and decoded, as often as a disk
// set is searched) go back to the system when it is freed: glibc would raise its
// threshold for that at the first such free and keep the later ones in a heap that
// never shrinks. Called once, at the start.
void ReturnLargeBuffersWhenFreed();

}  // namespace host
