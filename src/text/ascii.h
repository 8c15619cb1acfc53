// The case of ASCII letters, the only letters DOS folds. Callers that scan Shift-JIS text
// skip the second byte of a double-byte character themselves (sjis.h); UTF-8 text can
// be folded byte by byte, since no byte of a multi-byte character is ASCII.
#pragma once

#include <string>
#include <string_view>

namespace ascii {

constexpr bool IsLower(char c) { return c >= 'a' && c <= 'z'; }
constexpr bool IsUpper(char c) { return c >= 'A' && c <= 'Z'; }
constexpr bool IsLetter(char c) { return IsLower(c) || IsUpper(c); }
constexpr bool IsDigit(char c) { return c >= '0' && c <= '9'; }

constexpr char ToUpper(char c) { return IsLower(c) ? static_cast<char>(c - 'a' + 'A') : c; }
constexpr char ToLower(char c) { return IsUpper(c) ? static_cast<char>(c - 'A' + 'a') : c; }

// s with every ASCII letter folded; for text without double-byte characters (UTF-8).
inline std::string Upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = ToUpper(c);
  return out;
}
inline std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = ToLower(c);
  return out;
}

}  // namespace ascii
