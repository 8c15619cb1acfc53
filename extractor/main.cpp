// The archivers LHARC, LARC, LHA, PKUNPAK and PKUNZIP: one program, the name it is run
// under choosing the archive kind.
#include <cstdio>
#include <string>
#include <vector>

#include "extract.h"
#include "leftovers.h"

int main(int argc, char** argv) {
  extractor::RemoveLeftoversOnSignals();
  const std::vector<std::string> words(argv, argv + argc);
  const extractor::RunResult run = extractor::Extract(words);
  for (const std::string& line : run.lines) std::fprintf(stdout, "%s\n", line.c_str());
  for (const std::string& line : run.messages) std::fprintf(stderr, "%s\n", line.c_str());
  return run.status;
}
