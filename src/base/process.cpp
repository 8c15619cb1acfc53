/*
 * Probes for other processes and sets malloc's mmap threshold.
 */
#include "base/process.h"

#include <malloc.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace host {

// A kill refused with EPERM still means the process exists.
bool ProcessGone(pid_t pid) { return pid != ::getpid() && ::kill(pid, 0) != 0 && errno == ESRCH; }

void ReturnLargeBuffersWhenFreed() { ::mallopt(M_MMAP_THRESHOLD, 128 << 10); }

}  // namespace host
