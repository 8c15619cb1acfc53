// Runs one command line with the program's command interpreter, for the end-to-end
// tests that copy a program elsewhere: the bundled archivers are looked for from the
// folder of this very binary. The drives come from MIRALOFT_DRIVES; the line runs in
// the current DOS directory. Prints the exit status and, when it could not be run, why.
#include <cstdio>
#include <string>

#include "dos/drive_map.h"
#include "programs/command.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: run_command LINE\n");
    return 2;
  }
  std::string error;
  if (!host::InitDrives(error)) {
    std::fprintf(stderr, "run_command: %s\n", error.c_str());
    return 2;
  }
  const dos::ProgramRun run = dos::RunCommand(argv[1], "A:\\");
  std::printf("status %d%s%s\n", run.status, run.failure.failed() ? ": " : "", run.failure.Reason().c_str());
  return 0;
}
