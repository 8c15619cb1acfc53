#include "base/process.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace host {

bool ProcessGone(pid_t pid) { return pid != ::getpid() && ::kill(pid, 0) != 0 && errno == ESRCH; }

}  // namespace host
