// Shift-JIS (code page 932) text: the byte rules every scanner of names and paths
// follows, and conversion to and from the host's UTF-8 at the edges.
#pragma once

#include <string>
#include <string_view>

namespace sjis {

// A lead byte starts a two-byte character; the next byte belongs to it whatever its
// value, so a trail byte 0x5C (as in ソ, 表, 能) is never a path separator.
constexpr bool IsLead(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

// A byte that can complete a double-byte character after a lead byte.
constexpr bool IsTrail(unsigned char c) { return (c >= 0x40 && c <= 0x7E) || (c >= 0x80 && c <= 0xFC); }

// The length in bytes of the character at s[i]: 2 for a lead byte with a byte after it,
// 1 otherwise (a lead byte that ends s stands alone).
constexpr size_t CharacterLength(std::string_view s, size_t i) {
  return IsLead(static_cast<unsigned char>(s[i])) && i + 1 < s.size() ? 2 : 1;
}

// The same for text that may hold bytes that are no code page 932 (an archive's member
// names): 2 only for a lead byte followed by a trail byte, so that a lead byte without
// its trail stands alone and the byte after it keeps its own meaning.
constexpr size_t WholeCharacterLength(std::string_view s, size_t i) {
  return IsLead(static_cast<unsigned char>(s[i])) && i + 1 < s.size() && IsTrail(static_cast<unsigned char>(s[i + 1]))
             ? 2
             : 1;
}

// A half-width katakana (or its punctuation, ｡ to ﾟ): a character of one byte.
constexpr bool IsHalfWidthKana(unsigned char c) { return c >= 0xA1 && c <= 0xDF; }

// True when the last character of s is a single-byte backslash.
bool EndsInBackslash(std::string_view s);

// True when the last byte of s is a lead byte that starts a character and no trail
// byte follows it. Such text names no file or directory: a backslash put after it
// would pair with it into one character, so it is refused wherever a path enters.
bool EndsInLoneLead(std::string_view s);

// Where the last component of a DOS path starts: after its last backslash or slash, or
// after a drive's colon (0 when it has none of them). A trail byte 0x5C is no backslash.
size_t NameStart(std::string_view path);

// Calls each(component, end) for each non-empty component of path from begin on, in
// order, where components are separated by backslashes or slashes and end is the
// offset just past the component. A trail byte 0x5C is no backslash.
template <typename Each>
void ForEachComponent(std::string_view path, size_t begin, Each each) {
  size_t start = begin;
  size_t i = begin;
  while (i < path.size()) {
    const auto c = static_cast<unsigned char>(path[i]);
    if (c == '\\' || c == '/') {
      if (i > start) each(path.substr(start, i - start), i);
      start = ++i;
    } else {
      i += CharacterLength(path, i);
    }
  }
  if (i > start) each(path.substr(start, i - start), i);
}

// Upper-cases ASCII letters in place, leaving both bytes of double-byte characters.
void UpperAscii(char* s);
std::string UpperAscii(std::string_view s);

// Byte length of the longest prefix of s of at most max bytes that does not end in the
// middle of a double-byte character.
size_t FitPrefix(std::string_view s, size_t max);

// Code page 932 to UTF-8. Bytes that are not code page 932 become U+FFFD; the second
// form returns false then.
std::string ToUtf8(std::string_view cp932);
bool ToUtf8(std::string_view cp932, std::string& utf8);

// UTF-8 to code page 932. Returns false, and leaves out what cannot be converted, when
// the text holds characters that code page 932 does not have or is not valid UTF-8.
bool FromUtf8(std::string_view utf8, std::string& cp932);

// Code page 932 to EUC-JP; a character EUC-JP does not have becomes '?'.
std::string ToEucJp(std::string_view cp932);

}  // namespace sjis
