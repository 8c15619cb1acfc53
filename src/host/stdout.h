// Standard output of a DOS program: code page 932 text, shown as UTF-8 in a UTF-8
// locale. The PC-98 function-key row sequences "\x1b[>1l" (show) and "\x1b[>1h"
// (hide) set the console's row instead of reaching the terminal.
#pragma once

#include <string_view>

namespace host {

void WriteStdout(std::string_view cp932);
int PrintStdout(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace host
