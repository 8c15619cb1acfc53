/*
 * Formats into a 256-byte stack buffer first, then again into the string only when the text does
 * not fit.
 */
#include "base/format.h"

#include <cstdio>

namespace host {

int FormatV(std::string& out, const char* format, va_list args) {
  va_list again;
  va_copy(again, args);
  char small[256];
  const int n = std::vsnprintf(small, sizeof small, format, args);
  if (n < 0) {
    va_end(again);
    out.clear();
    return n;
  }
  if (static_cast<size_t>(n) < sizeof small) {
    out.assign(small, static_cast<size_t>(n));
  } else {
    // Text of 256 characters needs 257 bytes with its closing zero, which resize then drops.
    out.assign(static_cast<size_t>(n) + 1, '\0');
    std::vsnprintf(out.data(), out.size(), format, again);
    out.resize(static_cast<size_t>(n));
  }
  va_end(again);
  return n;
}

}  // namespace host
