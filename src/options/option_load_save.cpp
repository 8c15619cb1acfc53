/*
 * Defines the pointer to the file name line, null until assigned.
 */
#include "options/option_load_save.h"

char* FileNameLine = nullptr;
