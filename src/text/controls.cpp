/*
 * Drops control characters from UTF-8 text, decoding one character at a time.
 */
#include "text/controls.h"

#include "text/utf8.h"

namespace text {

std::string WithoutControls(std::string_view utf8, std::string_view kept) {
  std::string out;
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) {
    size_t n = 0;
    const char32_t c = utf8::DecodeFirst(utf8.substr(i), &n);
    // A C1 control takes two bytes, so kept can spare only C0 and DEL.
    if (!IsControl(c) || (n == 1 && kept.find(utf8[i]) != std::string_view::npos)) out.append(utf8.substr(i, n));
    i += n;
  }
  return out;
}

}  // namespace text
