/*
 * Turns UTF-8 bytes into code points and back, with kReplacement standing in for what has no valid
 * form.
 */
#include "text/utf8.h"

namespace utf8 {

namespace {

constexpr bool IsScalar(char32_t c) { return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF); }

}  // namespace

char32_t DecodeFirst(std::string_view s, size_t* length) {
  const size_t n = CharacterLength(s);
  // A malformed byte counts as length 1, so a caller stepping by *length still moves on.
  if (length) *length = n != 0 ? n : s.empty() ? 0 : 1;
  if (n == 0) return kReplacement;
  constexpr unsigned char kLeadBits[] = {0, 0x7F, 0x1F, 0x0F, 0x07};  // by length
  // The lead byte gives its low bits, each later byte six more: E3h 81h 82h gives 3, 1, 2, which
  // makes U+3042.
  char32_t c = static_cast<unsigned char>(s[0]) & kLeadBits[n];
  for (size_t i = 1; i < n; ++i) c = (c << 6) | (static_cast<unsigned char>(s[i]) & 0x3F);
  return c;
}

void Append(std::string& out, char32_t c) {
  // Surrogates and values beyond U+10FFFF are replaced first, so the branches below write only
  // well-formed UTF-8.
  if (!IsScalar(c)) c = kReplacement;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::string Encode(char32_t c) {
  std::string out;
  Append(out, c);
  return out;
}

}  // namespace utf8
