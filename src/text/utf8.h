// UTF-8, the host's text encoding: which bytes are well-formed UTF-8, and one code point
// at a time, for the places that take text apart or build it up by characters (the
// terminal's cells and keys). Whole texts are converted to and from code page 932 by
// sjis::ToUtf8 and sjis::FromUtf8. The validator needs the standard library alone, so
// that every reader of outside text can share it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace utf8 {

constexpr char32_t kReplacement = 0xFFFD;

namespace detail {

// The bytes of the character a lead byte b starts; 0 when b starts none (a continuation
// byte, C0h and C1h, which only overlong forms begin with, F5h to FFh).
constexpr size_t LengthAnnounced(unsigned char b) {
  if (b < 0x80) return 1;
  if (b >= 0xC2 && b <= 0xDF) return 2;
  if (b >= 0xE0 && b <= 0xEF) return 3;
  if (b >= 0xF0 && b <= 0xF4) return 4;
  return 0;
}

// Whether b may follow lead at position i (1 to 3) of a well-formed character: a
// continuation byte, narrower after E0h and F0h (no overlong form), EDh (no surrogate)
// and F4h (nothing beyond U+10FFFF).
constexpr bool Follows(unsigned char lead, size_t i, unsigned char b) {
  if (i == 1 && lead == 0xE0) return b >= 0xA0 && b <= 0xBF;
  if (i == 1 && lead == 0xED) return b >= 0x80 && b <= 0x9F;
  if (i == 1 && lead == 0xF0) return b >= 0x90 && b <= 0xBF;
  if (i == 1 && lead == 0xF4) return b >= 0x80 && b <= 0x8F;
  return (b & 0xC0) == 0x80;
}

// How many bytes at the start of s agree with a well-formed character, at most the
// length its first byte announces.
constexpr size_t AgreeingBytes(std::string_view s) {
  if (s.empty()) return 0;
  const auto lead = static_cast<unsigned char>(s[0]);
  const size_t n = LengthAnnounced(lead);
  if (n == 0) return 0;
  size_t i = 1;
  while (i < n && i < s.size() && Follows(lead, i, static_cast<unsigned char>(s[i]))) ++i;
  return i;
}

}  // namespace detail

// The length in bytes (1 to 4) of the well-formed character s starts with; 0 when s is
// empty or starts with none: a stray continuation byte, a byte UTF-8 never has, an
// overlong form, a surrogate, a value beyond U+10FFFF or a sequence cut short.
constexpr size_t CharacterLength(std::string_view s) {
  const size_t n = s.empty() ? 0 : detail::LengthAnnounced(static_cast<unsigned char>(s[0]));
  return n != 0 && detail::AgreeingBytes(s) == n ? n : 0;
}

// Whether s is the start of a well-formed character cut short: its lead byte and fewer
// bytes than it needs, each of them as that character would have it. The rest may
// still come (the next piece of a stream).
constexpr bool IsCutShort(std::string_view s) {
  return !s.empty() && s.size() < detail::LengthAnnounced(static_cast<unsigned char>(s[0])) &&
         detail::AgreeingBytes(s) == s.size();
}

// The length of the longest prefix of s that is well-formed UTF-8.
constexpr size_t ValidPrefix(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    const size_t n = CharacterLength(s.substr(i));
    if (n == 0) break;
    i += n;
  }
  return i;
}

// Whether s is well-formed UTF-8, every character whole (see CharacterLength).
constexpr bool IsValid(std::string_view s) { return ValidPrefix(s) == s.size(); }

// The first character of s and its length in bytes (*length, when given). An empty s,
// a malformed or cut-short sequence, an overlong form or a surrogate gives
// kReplacement and a length of 1 (0 for an empty s).
char32_t DecodeFirst(std::string_view s, size_t* length = nullptr);

// Appends the UTF-8 form of c to out; a value that is no Unicode scalar value appends
// kReplacement.
void Append(std::string& out, char32_t c);
std::string Encode(char32_t c);

}  // namespace utf8
