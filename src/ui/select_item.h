// Item selection: a list of texts laid out in a window, with a reverse-video bar moved
// by the digit keys and a choice made with RETURN.
#pragma once

#include <cstdint>

#include "ui/window_stack.h"

// Lays the null-ended items out in the top window w (centred, or in column 2 when
// align is -1) and lets the user move the bar, starting on item initial (0-based):
// '2' and '6' move to the next item, '4' and '8' to the previous one, wrapping at
// either end. Returns the chosen item counted from 1 on RETURN, 0 on ESC, -1 when the
// list is empty, w is not open or the window has fewer than n + 1 rows.
int16_t SelectItem(WindowNo w, const char* const* items, int initial, int align);
