// Whether a process of a test's still lives, and waiting for it to end.
#pragma once

namespace testsupport {

// Whether process pid lives (a zombie does not count: it has ended).
bool Alive(int pid);

// Waits up to timeout_ms for process pid to end; false when it still lives.
bool Ends(int pid, int timeout_ms = 5000);

}  // namespace testsupport
