/*
 * Defines the menu's line pointers, all null until buffers are assigned.
 */
#include "options/option_menu.h"

char* OptionLines[kOptionLineCount + 1] = {};
