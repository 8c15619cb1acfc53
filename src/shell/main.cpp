#include <malloc.h>

#include "shell/lifecycle.h"

int main(int argc, char** argv) {
  // A large buffer (an image container read whole and decoded, as often as a disk set
  // is searched) goes back to the system when freed: glibc would raise this threshold
  // at the first such free and keep the later ones in a heap that never shrinks.
  mallopt(M_MMAP_THRESHOLD, 128 << 10);
  return ProgramMain(argc, argv);
}
