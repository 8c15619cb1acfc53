// The command line: switches and drive arguments.
#pragma once

#include <cstdint>

void ParseCommandLine(int16_t argc, char** argv);
