// Standard output of a DOS program: code page 932 text, shown in the locale's
// character set (host::ToLocale). The PC-98 function-key row sequences set the
// console's row instead of reaching the terminal; "\x1b[2J" clears the screen and homes
// the cursor, as on the PC-98.
#pragma once

#include <string_view>

#include "console/console_locale.h"

namespace host {

// The PC-98 function-key row sequences: ESC [ > 1 l shows the row, ESC [ > 1 h hides it.
inline constexpr char kShowFunctionKeys[] = "\x1b[>1l";
inline constexpr char kHideFunctionKeys[] = "\x1b[>1h";

// Hands the terminal over first (conio::ReleaseTerminal), so the text lands on the
// normal screen; then writes and flushes standard output.
void WriteStdout(std::string_view cp932);
// As printf, through WriteStdout; returns the number of bytes formatted, or -1.
int PrintStdout(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace host
