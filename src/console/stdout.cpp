#include "console/stdout.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <string>

#include "base/format.h"
#include "console/conio.h"
#include "text/sjis.h"
#include "text/utf8.h"

namespace host {

namespace {

constexpr char kEscape = '\x1b';
constexpr std::string_view kClearScreen = "\x1b[2J";
// On the PC-98 console ESC[2J clears the screen and homes the cursor; ANSI terminals
// leave the cursor where it was.
constexpr std::string_view kClearAndHome = "\x1b[2J\x1b[H";

ScreenText screen_text = ScreenText::kStdout;

// The length of the escape sequence at the start of rest (which starts with ESC): a
// control sequence (ESC [, parameter and intermediate bytes, a final byte) or ESC and
// the byte after it; what is cut short runs to the end.
size_t EscapeLength(std::string_view rest) {
  if (rest.size() < 2) return rest.size();
  if (rest[1] != '[') return 2;
  size_t i = 2;
  while (i < rest.size() && rest[i] >= 0x20 && rest[i] <= 0x3F) ++i;
  return i < rest.size() ? i + 1 : i;
}

// Takes the function-key row sequences out of text, acting on them in order; makes
// ESC[2J home the cursor too, or, with plain set, leaves out every escape sequence.
std::string ApplyConsoleSequences(std::string_view text, bool plain) {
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
    } else if (plain && rest[0] == kEscape) {
      i += EscapeLength(rest);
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

void Write(std::FILE* stream, std::string_view cp932, bool plain) {
  conio::ReleaseTerminal();
  const std::string out = ToLocale(ApplyConsoleSequences(cp932, plain));
  if (!out.empty()) std::fwrite(out.data(), 1, out.size(), stream);
  std::fflush(stream);
}

}  // namespace

void SetScreenText(ScreenText where) { screen_text = where; }

void WriteStdout(std::string_view cp932) {
  const bool to_stderr = screen_text == ScreenText::kStderr;
  Write(to_stderr ? stderr : stdout, cp932, to_stderr);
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

void WriteSummary(std::string_view cp932) { Write(stdout, cp932, false); }

void WriteStderr(std::string_view cp932) { Write(stderr, cp932, true); }

bool WriteReport(std::string_view utf8, bool as_is) {
  std::string out;
  if (as_is || LocaleIsUtf8()) {
    out.assign(utf8);
  } else {
    // Character by character, so that one the code page lacks costs that one alone.
    std::string cp932;
    for (size_t i = 0; i < utf8.size();) {
      const size_t n = std::max<size_t>(1, utf8::CharacterLength(utf8.substr(i)));
      std::string c;
      cp932 += sjis::FromUtf8(utf8.substr(i, n), c) ? c : std::string("?");
      i += n;
    }
    out = ToLocale(cp932);
  }
  conio::ReleaseTerminal();
  const bool written = std::fwrite(out.data(), 1, out.size(), stdout) == out.size();
  return std::fflush(stdout) == 0 && written;
}

}  // namespace host
