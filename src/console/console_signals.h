// The signals that end the program while an outside program runs: held back until the
// runner has ended the program's group.
#pragma once

#include <sys/types.h>

namespace conio {

// For the runner of outside programs (dos::system), which runs each in a process group
// of its own. While group is set (0: none), a signal that would end the program only
// puts the terminal back and is recorded: EndingSignal() gives it (0: none), and the
// runner ends the group before it calls EndBySignal.
void SetRunningGroup(pid_t group);
int EndingSignal();
// Gives the terminal back and ends the process as sig by default does.
[[noreturn]] void EndBySignal(int sig);
// The terminal is gone: the terminal given back, the process ends as on a hang-up.
[[noreturn]] void EndOnHangUp();

}  // namespace conio
