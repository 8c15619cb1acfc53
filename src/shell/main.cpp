/*
 * Sets the large-buffer policy first, then lets ProgramMain supply the exit status.
 */
#include "base/process.h"
#include "shell/lifecycle.h"

int main(int argc, char** argv) {
  host::ReturnLargeBuffersWhenFreed();
  return ProgramMain(argc, argv);
}
