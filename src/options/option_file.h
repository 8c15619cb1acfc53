// The option file: the settings kept between runs.
#pragma once

#include <cstdint>

void ReadOptionFile(char** argv);
int16_t WriteOptionFile();
