// Standard output of a DOS program: code page 932 text, shown in the locale's
// character set (host::ToLocale). The PC-98 function-key row sequences set the
// console's row instead of reaching the terminal; "\x1b[2J" clears the screen and homes
// the cursor, as on the PC-98.
//
// A run without a terminal has no screen for that text: it goes to standard error as
// plain text instead, and standard output carries the run's summary alone.
#pragma once

#include <string_view>

#include "console/console_locale.h"

namespace host {

// The PC-98 function-key row sequences: ESC [ > 1 l shows the row, ESC [ > 1 h hides it.
inline constexpr char kShowFunctionKeys[] = "\x1b[>1l";
inline constexpr char kHideFunctionKeys[] = "\x1b[>1h";

// Where WriteStdout's text goes: standard output (from the start), or standard error
// with every escape sequence left out (the function-key row sequences still set the
// console's row), for a run without a terminal.
enum class ScreenText { kStdout, kStderr };
void SetScreenText(ScreenText where);

// Hands the terminal over first (conio::ReleaseTerminal), so the text lands on the
// normal screen; then writes and flushes standard output (or standard error, above).
void WriteStdout(std::string_view cp932);
// As printf, through WriteStdout; returns the number of bytes formatted, or -1.
int PrintStdout(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The run's summary: as WriteStdout, but on standard output whatever SetScreenText said.
void WriteSummary(std::string_view cp932);
// Code page 932 text on standard error in the locale's character set, the terminal
// handed over first: progress lines of a run without a terminal.
void WriteStderr(std::string_view cp932);

// A report on standard output (a listing, a JSON document): UTF-8 text written as it
// is when as_is is set or the locale is UTF-8, otherwise in the locale's character set
// ('?' for a character it lacks). False when standard output could not take it all.
bool WriteReport(std::string_view utf8, bool as_is);

}  // namespace host
