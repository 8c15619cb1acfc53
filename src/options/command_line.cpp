#include "options/command_line.h"

#include "options/options.h"

// Drive arguments only: any argument that is not a switch selects batch mode.
void ParseCommandLine(int16_t argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (argv[i][0] != '-' && argv[i][0] != '/') Options.MenuMode = 0;
  }
}
