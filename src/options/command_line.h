// The command line: switches and drive arguments.
#pragma once

#include <cstdint>

// Applies the program's arguments to Options, then reads the option file (whose values
// therefore win). Drive arguments, the last n arguments, select batch mode.
void ParseCommandLine(int16_t argc, char** argv);
