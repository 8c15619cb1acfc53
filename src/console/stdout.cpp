#include "console/stdout.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "base/format.h"
#include "console/conio.h"
#include "text/sjis.h"

namespace host {

namespace {

constexpr std::string_view kClearScreen = "\x1b[2J";
// On the PC-98 console ESC[2J clears the screen and homes the cursor; ANSI terminals
// leave the cursor where it was.
constexpr std::string_view kClearAndHome = "\x1b[2J\x1b[H";

// Takes the function-key row sequences out of text, acting on them in order, and makes
// ESC[2J home the cursor too.
std::string ApplyConsoleSequences(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const std::string_view rest = text.substr(i);
    if (rest.starts_with(kShowFunctionKeys)) {
      conio::ShowFunctionKeys();
      i += std::string_view(kShowFunctionKeys).size();
    } else if (rest.starts_with(kHideFunctionKeys)) {
      conio::HideFunctionKeys();
      i += std::string_view(kHideFunctionKeys).size();
    } else if (rest.starts_with(kClearScreen)) {
      out.append(kClearAndHome);
      i += kClearScreen.size();
    } else {
      const size_t width = sjis::CharacterLength(text, i);
      out.append(text.substr(i, width));
      i += width;
    }
  }
  return out;
}

}  // namespace

void WriteStdout(std::string_view cp932) {
  conio::ReleaseTerminal();
  const std::string text = ApplyConsoleSequences(cp932);
  const std::string out = ToLocale(text);
  std::fwrite(out.data(), 1, out.size(), stdout);
  std::fflush(stdout);
}

int PrintStdout(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text;
  const int n = FormatV(text, format, args);
  va_end(args);
  if (n >= 0) WriteStdout(text);
  return n;
}

}  // namespace host
